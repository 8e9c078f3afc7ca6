// The output-heavy run the console tests interrupt: a number of zeros with the words e [0] and
// E-e [00] has Fibonacci-many encodings (24 zeros: 75,025 lines, a few megabytes; 28: 514,229
// lines, about 47 MB), and the model program gives its exact output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/fuzz/program_model.h"
#include "tests/stress/stress_support.h"

namespace stress {

struct ZerosWorkload {
  TempDir dir;
  std::string dictionary_path, phone_path, expected;
  explicit ZerosWorkload(std::size_t zeros) {
    const std::string dictionary = "e\nE-e\n", phones = std::string(zeros, '0') + "\n";
    dictionary_path = dir.write("words.txt", dictionary);
    phone_path = dir.write("numbers.txt", phones);
    expected =
        korva::fuzz::model_program(dictionary, phones, dictionary_path, SIZE_MAX, UINT64_MAX).out;
  }
};

}  // namespace stress
