// Memory files that carry large texts between the host and the page's web process: what one
// side writes the other maps whole, and only a file sealed against change is mapped at all.
#include "platform/shared_text.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "core/sealed_text.h"

namespace ostrabel {
namespace {

TEST(SharedText, CarriesATextWholeEndedByANul) {
  for (const std::string& text : {std::string("{\"ok\":true}"), std::string("x"), std::string(3 * 4096 + 7, 'a'),
                                  std::string("é😀\n") + std::string(1, '\0') + "after a NUL"}) {
    int fd = make_shared_text(text);
    ASSERT_GE(fd, 0);
    SharedText shared(fd);
    ::close(fd);  // the mapping stays
    ASSERT_FALSE(shared.empty());
    EXPECT_EQ(shared.text(), text);
    EXPECT_EQ(shared.c_str()[text.size()], '\0');
  }
}

TEST(SharedText, CannotBeChangedOnceWritten) {
  int fd = make_shared_text("fixed");
  ASSERT_GE(fd, 0);
  EXPECT_LT(::write(fd, "more", 4), 0);
  EXPECT_NE(::ftruncate(fd, 1), 0);
  EXPECT_EQ(SharedText(fd).text(), "fixed");
  ::close(fd);
}

TEST(SharedText, MapsNoFileThatCouldChangeUnderItOrThatHoldsNoWholeText) {
  // Not sealed: its writer could cut it while it is read.
  int open_file = ::memfd_create("test", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  ASSERT_EQ(::write(open_file, "text", 5), 5);
  EXPECT_TRUE(SharedText(open_file).empty());
  // Sealed, but without the final NUL, or empty.
  int cut = ::memfd_create("test", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  ASSERT_EQ(::write(cut, "text", 4), 4);
  ASSERT_EQ(::fcntl(cut, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE), 0);
  EXPECT_TRUE(SharedText(cut).empty());
  int empty = ::memfd_create("test", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  ASSERT_EQ(::fcntl(empty, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE), 0);
  EXPECT_TRUE(SharedText(empty).empty());
  EXPECT_TRUE(SharedText(-1).empty());
  for (int fd : {open_file, cut, empty}) ::close(fd);
}

TEST(SealedTextSink, KeepsAShortTextAndWritesALongOneIntoASealedFilePieceByPiece) {
  SealedTextSink short_text;
  short_text.text() = "{\"ok\":true}";
  short_text.offer();
  EXPECT_EQ(short_text.seal(), nullptr);
  EXPECT_EQ(short_text.text(), "{\"ok\":true}");

  // Rows offered one at a time: the sink passes on whole pieces and never holds much more.
  SealedTextSink sink;
  std::string expected;
  std::size_t most_held = 0;
  for (int row = 0; expected.size() < 3 * TextSink::kPiece; ++row) {
    const std::string text = "{\"row\":" + std::to_string(row) + ",\"note\":\"é😀\"},";
    sink.text() += text;
    expected += text;
    most_held = std::max(most_held, sink.text().size());
    sink.offer();
  }
  EXPECT_LT(most_held, TextSink::kPiece + 64);
  const auto sealed = sink.seal();
  ASSERT_NE(sealed, nullptr);
  EXPECT_EQ(sealed->size(), expected.size());
  EXPECT_EQ(sealed->read(), expected);
  // What the page's web process maps: the same text, sealed against change.
  SharedText mapped(sealed->fd());
  ASSERT_FALSE(mapped.empty());
  EXPECT_EQ(mapped.text(), expected);
  EXPECT_LT(::write(sealed->fd(), "x", 1), 0);
}

}  // namespace
}  // namespace ostrabel
