// Memory files that carry large texts between the host and the page's web process: what one
// side writes the other maps whole, and only a file sealed against change is mapped at all.
#include "platform/shared_text.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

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

}  // namespace
}  // namespace ostrabel
