/*
 * Tries the shared files, the library search and the code page conversion on the real file system,
 * loader and locale. Shared files land in the current ScratchDirectory, which therefore has to
 * exist before ProvideSharedFile is called. The umask and the environment belong to the whole
 * process, so the tests reset or unset what they change.
 */
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/code_page.h"
#include "platform/library.h"
#include "platform/shared_file.h"
#include "support/scratch_directory.h"

namespace tolven::test {
namespace {

namespace fs = std::filesystem;

std::string ContentOf(const fs::path& path) {
  std::ifstream file(path);
  return {std::istreambuf_iterator(file), {}};
}

TEST(SharedFile, IsMadeForEveryoneAndKeepsItsContent) {
  const ScratchDirectory directory;
  // This mask would turn a plain creation with mode 0666 into 0600, so the check below needs
  // ProvideSharedFile to get round it.
  const mode_t oldMask = umask(077);
  const fs::path path = ProvideSharedFile("shared");
  umask(oldMask);
  EXPECT_EQ(path, directory.path() / "shared");
  EXPECT_EQ(fs::status(path).permissions(), fs::perms(0666));

  WriteSharedFile(path, TextBytes("long"));
  // Leftovers of the longer text would make the read below return 4 instead of 1.
  WriteSharedFile(path, TextBytes("x"));
  ByteArray<4> buffer;
  EXPECT_EQ(ReadSharedFile(ProvideSharedFile("shared"), buffer), 1u);
  EXPECT_EQ(buffer[0], 'x');
}

TEST(SharedFile, WhatAnotherUserPutInItsPlaceIsLeftAlone) {
  const ScratchDirectory scratch;
  const fs::path& directory = scratch.path();
  for (const char* victim : {"linked", "named twice"}) std::ofstream(directory / victim) << "mine";
  fs::create_symlink(directory / "linked", directory / "link");
  fs::create_symlink(directory / "absent", directory / "dangling link");
  fs::create_hard_link(directory / "named twice", directory / "second name");
  // A plain open of a pipe that has no partner would block the test.
  ASSERT_EQ(mkfifo((directory / "pipe").c_str(), 0666), 0);

  for (const char* name : {"link", "dangling link", "second name", "pipe"}) {
    const fs::path path = ProvideSharedFile(name);
    ByteArray<1> buffer;
    EXPECT_EQ(ReadSharedFile(path, buffer), 0u) << name;
    WriteSharedFile(path, TextBytes("x"));
  }
  EXPECT_EQ(ContentOf(directory / "linked"), "mine");
  EXPECT_EQ(ContentOf(directory / "named twice"), "mine");
  EXPECT_FALSE(fs::exists(directory / "absent"));
}

// The loader reads LD_LIBRARY_PATH when a process starts, so the search runs in a new one.
TEST(Library, IsFoundOnTheSearchPathButNeverInTheCurrentDirectory) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto search = [] {
    fs::current_path(SCANNER_DIRECTORY);
    const bool found = Library("bsapi.dll").Exports("ABSOpen");
    // The exit code carries the result to the parent, 1 for found and 0 for not found.
    std::_Exit(found);
  };
  setenv("LD_LIBRARY_PATH", "/nowhere:" SCANNER_DIRECTORY, true);
  EXPECT_EXIT(search(), testing::ExitedWithCode(true), "");
  // The empty entry and the dot both mean the current directory, which search has set to the
  // scanner directory.
  setenv("LD_LIBRARY_PATH", ":.:../scanners", true);
  EXPECT_EXIT(search(), testing::ExitedWithCode(false), "");
  unsetenv("LD_LIBRARY_PATH");
}

TEST(CodePage, IsTheCharacterSetOfTheLocale) {
  for (const auto& [locale, expected] : {std::pair{"C.UTF-8", "1é-я"}, std::pair{"C", "1?-?"}}) {
    setenv("LC_ALL", locale, true);
    EXPECT_THAT(ToAnsiCodePage({L'1', L'é', L'-', L'я'}),
                testing::ElementsAreArray(TextBytes(expected)));
  }
  unsetenv("LC_ALL");
}

}  // namespace
}  // namespace tolven::test
