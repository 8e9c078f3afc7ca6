// Long names on Windows (runtime/platform/long_names.h): a full path's verbatim form, and what
// is in the system's namespace already.
#include <gtest/gtest.h>

#include <string>

#include "runtime/platform/long_names.h"

namespace korva::platform {
namespace {

TEST(LongNames, VerbatimFormOfAFullPath) {
  struct Case {
    std::u16string full, verbatim;
  };
  const Case cases[] = {
      {u"C:\\a\\b.txt", u"\\\\?\\C:\\a\\b.txt"},
      {u"\\\\server\\share\\b.txt", u"\\\\?\\UNC\\server\\share\\b.txt"},
      // The system's namespace already: as it stands.
      {u"\\\\?\\C:\\a\\b.txt", u"\\\\?\\C:\\a\\b.txt"},
      {u"\\\\?\\UNC\\s\\h\\b", u"\\\\?\\UNC\\s\\h\\b"},
      {u"\\\\.\\pipe\\x", u"\\\\.\\pipe\\x"},
      {u"\\??\\C:\\a", u"\\??\\C:\\a"},
      {u"//?/C:/a", u"//?/C:/a"},
  };
  for (const Case& c : cases) EXPECT_EQ(verbatim_form(c.full), c.verbatim);
  EXPECT_FALSE(is_verbatim(std::u16string(u"\\\\s\\h")));
  EXPECT_FALSE(is_verbatim(std::u16string(u"C:\\?\\x")));
  EXPECT_FALSE(is_verbatim(std::u16string(u"\\\\?")));
}

}  // namespace
}  // namespace korva::platform
