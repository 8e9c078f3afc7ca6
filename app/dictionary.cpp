// LOAD.DICTIONARY: reads the code word dictionary and files every word under its digit key.
//
// Each line is one word: an ASCII letter, then letters, '-' and '"'. Its digit key has one digit
// per letter through kLetterCodes (case ignored); '-' and '"' give none. The map entry of the
// key holds the words as written, in file order; a word listed twice is stored twice. Checks run
// in this order, each raising at line 49: the 75,000-line limit (before the line is looked at),
// the first character, then every character from the left.
//
// The load takes three steps, so that no word costs a search of the map:
//   1. read_lines: every line is read and checked in file order (so every report comes at the
//      line it always did) and kept with its key, packed sixteen digits to a word (key_order.h).
//   2. order_keys: the keys in key order (equal keys in file order), each with the digits it
//      shares with the key before it.
//   3. file_words: each distinct key becomes one map entry, appended behind the last
//      (put_last, which moves no entry before it), and its words make its heap in file order,
//      laid out whole in one block for all the heaps (8 bytes for a key of one word). When
//      DIGITWORD asks for it, each new key also goes to the digit index's builder with the
//      digits it shares with the key before, so the index is built along the same pass.
// The map that results has the same keys, order and heaps as one filled by put_at line by line.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/byte_moves.h"
#include "app/context_text.h"
#include "formats/dictionary_format.h"
#include "app/digit_index.h"
#include "app/digitword.h"
#include "app/heap_vector.h"
#include "app/key_order.h"
#include "runtime/containers/heap.h"
#include "runtime/containers/map.h"
#include "runtime/core/exceptions/messages.h"
#include "runtime/io/text_reader.h"
#include "runtime/core/strings/hunk.h"
#include "runtime/core/strings/string_ops.h"

namespace app {

constinit korva::MethodDescriptor kLoadDictionary{"LOAD.DICTIONARY", 2};

namespace {

// Source lines of the raises (see raise_exception).
constexpr std::int32_t kLineLoadWord = 49;

const korva::StaticString kLimitLead{"limit = "};
const korva::StaticString kLineNumberLead{"line "};

// The packed words of every key, one after another: a growing array whose room is made
// ahead of a line without clearing it (every word of a key is written before it is read).
class PackedWords {
 public:
  PackedWords() = default;
  PackedWords(const PackedWords&) = delete;
  PackedWords& operator=(const PackedWords&) = delete;
  ~PackedWords() { std::free(data_); }
  std::uint64_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  // Room for n more words behind the present ones.
  void make_room(std::size_t n) {
    if (size_ + n <= capacity_) return;
    const std::size_t capacity = std::max(2 * capacity_, size_ + n);
    auto* grown =
        static_cast<std::uint64_t*>(std::realloc(data_, capacity * sizeof(std::uint64_t)));
    if (!grown) korva::raise_out_of_memory();
    data_ = grown;
    capacity_ = capacity;
  }
  void set_size(std::size_t n) { size_ = n; }

 private:
  std::uint64_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// The lines of the file: each word as read (owned here until it is piled; a piled word's slot
// is cleared) and its key. Words not yet piled are released when the load is left by a raise.
// The fixed-size arrays (12 bytes a line) are in the process heap (heap_vector.h); the packed
// words, which grow with the keys' lengths, stay outside it, so the room that the strings have
// in the region is as it was but for those few bytes a line.
struct Lines {
  Lines() = default;
  Lines(const Lines&) = delete;
  Lines& operator=(const Lines&) = delete;
  ~Lines() {
    for (korva::Str w : words) {
      if (w.is_pointer()) korva::string_release(w);  // the piled ones are cleared
    }
  }
  HeapVector<korva::Str> words;
  HeapVector<PackedKey> keys;
  PackedWords packed;
};

// The hunks of the words and keys, carved one after the other from the string allocator's
// 4096-byte chunks instead of one by one through its lists: each in the whole 16-byte granules
// that allocator would give it (zero after the text), so it reads the same, and a word given
// back (string_release, when a raise leaves the load) joins the class of its size as any hunk
// does. The chunks come from the allocator (KORVA_RUN$KORVA.NEW.STRING), so running out of
// memory is the fault it always was; a hunk larger than a chunk is the allocator's own.
class HunkRoom {
 public:
  korva::Str make(const std::uint8_t* text, std::uint32_t n) {
    if (n <= 3) return korva::make_immediate(text, n);
    const std::uint32_t size = (korva_run::hunk_size_for_length(n) + 15) & ~15u;
    if (size > kChunk) return korva_run::make_string(text, n);
    if (end_ - next_ < size) {
      next_ = korva_run::korva_new_string();
      end_ = next_ + kChunk;
    }
    const korva::Addr hunk = next_;
    next_ += size;
    std::memset(korva::bytes(hunk + size - 16), 0, 16);
    copy_bytes(korva::bytes(korva_run::write_hunk_header(hunk, n)), text, n);
    return korva::Str(hunk + 1);
  }

 private:
  static constexpr std::uint32_t kChunk = 4096;
  korva::Addr next_ = 0;
  korva::Addr end_ = 0;
};

// What the lines say beyond their words: the shortest key's digits (0 for no line) and the
// longest word's characters.
struct LineFacts {
  std::int32_t shortest = 0;
  std::uint32_t longest = 0;
};

// Step 1: reads and checks every line of the file, raising at the first that is not a word.
LineFacts read_lines(korva::Str path, Lines& lines, HunkRoom& room) {
  using korva::msg::P;
  korva::TextReader reader{};
  korva::TextReaderCleanup cleanup{reader};
  reader.path = korva::string_copy(path);
  korva::sequence_start(reader.head);
  // Room for every line the file may have and four words (64 digits) of key per line: reserved,
  // so only what is written is touched, and the usual dictionary never moves them.
  lines.words.reserve(kDictionaryLimit);
  lines.keys.reserve(kDictionaryLimit);
  lines.packed.make_room(4 * std::size_t(kDictionaryLimit));
  LineFacts facts;
  std::int32_t count = 0;
  // Lines in place where the reader can leave them in its buffer: each becomes a hunk of the
  // room at once, the reader's line as if the reader had made it (so the checks see the line as
  // they always did, and a raise leaves it to the reader's release).
  korva::LineView view;
  for (;;) {
    korva::read_text(&reader, &view);
    if (reader.head.state == korva::kSequenceFinished) break;
    if (reader.line.w == 0 && view.length != 0) reader.line = room.make(view.text, view.length);
    if (count >= kDictionaryLimit)
      korva::raise_exception(korva::msg::error(P::TooManyCodeWords), numbered(kLimitLead, count),
                             kLineLoadWord);
    ++count;
    std::uint8_t scratch[3];
    std::uint32_t n;
    const std::uint8_t* text = korva::text_of(reader.line, scratch, &n);
    if (n > facts.longest) facts.longest = n;
    if (n == 0 || !dictionary_format::is_letter(static_cast<char>(text[0])))
      korva::raise_exception(korva::msg::error(P::CodeWordNoLetter),
                             numbered(kLineNumberLead, count), kLineLoadWord);
    // Room for the longest key the line can give; the words are then written straight there.
    // Every invalid character raises the same report, so which one pack_key met is no matter.
    const std::size_t first = lines.packed.size();
    lines.packed.make_room(n / kDigitsPerWord + 1);
    std::uint32_t length;
    // A hunk's text may be read eight bytes from its start (its granules hold them).
    const std::uint32_t readable = reader.line.is_pointer() && n < 8 ? 8 : n;
    const std::int32_t words = pack_key(text, n, lines.packed.data() + first, &length, readable);
    if (words < 0)
      korva::raise_exception(korva::msg::error(P::CodeWordInvalidChar),
                             numbered(kLineNumberLead, count), kLineLoadWord);
    lines.packed.set_size(first + static_cast<std::size_t>(words));
    // The line now belongs to the load, which the reader would otherwise release at its next
    // read: the same string as a copy, without the copy.
    lines.words.push_back(reader.line);
    reader.line = korva::Str();
    lines.keys.push_back(PackedKey{static_cast<std::uint32_t>(first), length});
    const auto key_length = static_cast<std::int32_t>(length);
    if (facts.shortest == 0 || key_length < facts.shortest) facts.shortest = key_length;
  }
  return facts;
}

// The key's digits in ASCII, unpacked from its words eight digits at a time (the
// eight nibbles of half a word are spread to eight bytes: a nibble d + 1 becomes the character
// '0' + d; padding becomes '/', past the key's end).
constexpr std::uint32_t kRoomWords = 4;
const std::uint8_t* key_digits(const PackedKey& key, const std::uint64_t* packed,
                               std::uint8_t (&room)[kRoomWords * kDigitsPerWord],
                               std::vector<std::uint8_t>& text) {
  constexpr std::uint64_t kToDigit = 0x2F2F2F2F2F2F2F2Full;  // '0' - 1 in every byte
  // Eight nibbles (the first in the top one) to eight bytes in memory order.
  auto spread = [](std::uint64_t x) {
    x = (x | x << 16) & 0x0000FFFF0000FFFFull;
    x = (x | x << 8) & 0x00FF00FF00FF00FFull;
    x = (x | x << 4) & 0x0F0F0F0F0F0F0F0Full;
    return __builtin_bswap64(x) + kToDigit;  // the top nibble was in the top byte
  };
  // Keys of up to 64 digits (all but a few) in the caller's fixed room, longer ones in `text`.
  std::uint8_t* out = room;
  if (key.words() > kRoomWords) {
    text.resize(std::size_t(key.words()) * kDigitsPerWord);
    out = text.data();
  }
  std::uint8_t* const digits = out;
  if (key.length <= 8) {  // half a word: its other half would be padding
    const std::uint64_t head = spread(packed[key.first] >> 32);
    std::memcpy(out, &head, 8);
    return digits;
  }
  for (std::uint32_t k = 0; k < key.words(); ++k, out += kDigitsPerWord) {
    const std::uint64_t w = packed[key.first + k];
    const std::uint64_t head = spread(w >> 32), tail = spread(w & 0xFFFFFFFFu);
    std::memcpy(out, &head, 8);
    std::memcpy(out + 8, &tail, 8);
  }
  return digits;
}

// Step 3: one map entry per distinct key, in key order, with its words in file order; the same
// keys to `index` when it is given. Each heap is laid out once, whole, in one block of the
// process heap shared by all of them (heap_lay_out): a key's words are its run of equal keys.
void file_words(korva::Map& map, Lines& lines, const KeyOrder& sorted, HunkRoom& hunks,
                DigitIndexBuilder* index) {
  const auto total = static_cast<std::uint32_t>(lines.keys.size());
  if (total == 0) return;
  const std::uint64_t* packed = lines.packed.data();
  const std::uint32_t* order = sorted.order.data();
  const std::uint32_t* shared = sorted.shared.data();
  // A run of m words takes 4 bytes a word and 4 a link block, and it has at most m / 15 + 1
  // blocks: room for the most the runs can take (what is not written is never touched).
  const std::uint32_t room_bytes = 4 * (total + sorted.distinct + total / korva::kLinkSlots);
  std::uint8_t* room = korva::bytes(korva::raw_allocate(room_bytes));
  std::uint8_t key_room[kRoomWords * kDigitsPerWord];
  std::vector<std::uint8_t> key_text;
  for (std::uint32_t k = 0; k < total;) {
    const std::uint32_t i = order[k];
    // The keys come in key order, scattered over the lines: their lines and packed words are
    // fetched some keys ahead, so that the misses of a large dictionary overlap.
    if (k + 16 < total) {
      __builtin_prefetch(&lines.keys[order[k + 16]]);
      __builtin_prefetch(&lines.words[order[k + 16]]);
    }
    if (k + 8 < total) {
      const PackedKey& ahead = lines.keys[order[k + 8]];
      const std::uint64_t* words = packed + ahead.first;
      __builtin_prefetch(words);
      if (ahead.words() > 8) __builtin_prefetch(words + 8);
      if (ahead.words() > 16) __builtin_prefetch(words + 16);
    }
    const PackedKey& key = lines.keys[i];
    const std::uint8_t* digits = key_digits(key, packed, key_room, key_text);
    const korva::Str key_string = hunks.make(digits, key.length);
    korva::MapEntry* entry = korva::put_last_in_room(map, key_string);
    if (!entry) entry = korva::put_last(map, korva::String::adopt(key_string));
    if (index) index->add(digits, key.length, shared[k], korva::addr_of(entry));
    // The places after k with the same key (each shares all of its digits with the one before).
    std::uint32_t end = k + 1;
    while (end < total && shared[end] >= lines.keys[order[end]].length) ++end;
    const std::uint32_t count = end - k;
    korva::heap_lay_out(entry->value, room, count, [&](std::uint32_t j) {
      const std::uint32_t line = order[k + j];
      const korva::Str word = lines.words[line];
      lines.words[line] = korva::Str();
      return word;
    });
    room += korva::heap_room_bytes(count);
    k = end;
  }
}

}  // namespace

std::int32_t load_dictionary(korva::Map& map, korva::Str path, std::uint32_t* longest_word,
                             DigitIndex* index) {
  korva::MethodFrame frame(kLoadDictionary);
  korva::drain(map);
  map = korva::Map{};
  if (index) digit_index_clear(*index);
  Lines lines;
  HunkRoom hunks;
  const LineFacts facts = read_lines(path, lines, hunks);
  if (longest_word) *longest_word = facts.longest;
  const auto total = static_cast<std::uint32_t>(lines.keys.size());
  const KeyOrder sorted = order_keys(lines.packed.data(), lines.keys.data(), total);
  if (index && sorted.distinct != 0) {
    DigitIndexBuilder builder(sorted.distinct);
    file_words(map, lines, sorted, hunks, &builder);
    builder.finish(*index);
  } else {
    file_words(map, lines, sorted, hunks, nullptr);
  }
  return facts.shortest;
}

}  // namespace app
