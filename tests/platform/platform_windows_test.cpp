/*
 * Tries the shared files, the library search and the code page conversion against the registry,
 * PATH and ANSI code page of Windows. The directory of a shared file follows from the registry,
 * which the first test sets through ScratchRegistry. PATH and the current directory belong to the
 * whole process, so the library test puts both back.
 */
#include <gmock/gmock.h>
#include <windows.h>

#include <fstream>

#include "platform/code_page.h"
#include "platform/library.h"
#include "platform/shared_file.h"
#include "support/environment.h"
#include "support/scratch_directory.h"

namespace tolven::test {
namespace {

namespace fs = std::filesystem;

TEST(SharedFile, LiesWhereTheRegistrySays) {
  ScratchRegistry registry;
  EXPECT_EQ(ProvideSharedFile("shared"), fs::path());

  // With 300 characters the path exceeds MAX_PATH, which is 260, so a buffer of that size would
  // not hold it.
  const std::wstring deep(300, L'x');
  SetEnvironment("TOLVEN_DRIVE", "Q:");
  registry.SetTemp((L"%TOLVEN_DRIVE%\\" + deep).c_str());
  EXPECT_EQ(ProvideSharedFile("shared").native(), L"Q:\\" + deep + L"\\shared");

  registry.SetTemp(nullptr);
  const fs::path usual = fs::path(std::getenv("SystemRoot")) / "TEMP" / "tolven-test";
  EXPECT_EQ(ProvideSharedFile("tolven-test"), usual);
  EXPECT_TRUE(fs::remove(usual));
}

TEST(SharedFile, KeepsItsContentUnlessItHasASecondName) {
  const ScratchDirectory directory;
  const fs::path path = ProvideSharedFile("shared");
  WriteSharedFile(path, TextBytes("to be replaced"));
  WriteSharedFile(path, TextBytes("1"));
  ByteArray<8> buffer;
  EXPECT_EQ(ReadSharedFile(ProvideSharedFile("shared"), buffer), 1u);

  fs::create_hard_link(path, directory.path() / "second name");
  EXPECT_EQ(ReadSharedFile(path, buffer), 0u);
  // While the file has two names this write must do nothing, so the 1 from before is still read
  // below.
  WriteSharedFile(path, TextBytes("2"));
  EXPECT_EQ(std::ifstream(path).get(), '1');
}

TEST(Library, IsFoundOnThePathButNeverInTheCurrentDirectory) {
  const fs::path started = fs::current_path();
  const std::string path = std::getenv("PATH");
  fs::current_path(SCANNER_DIRECTORY);
  // The second list leads to the library only through empty, dot and relative entries, which must
  // not count.
  for (const auto& [directories, found] :
       {std::pair{"C:\\nowhere;" + fs::current_path().string(), true},
        {";.;..\\scanners", false}}) {
    SetEnvironment("PATH", directories.c_str());
    EXPECT_EQ(Library("bsapi.dll").Exports("ABSOpen"), found) << directories;
  }
  SetEnvironment("PATH", path.c_str());
  fs::current_path(started);
}

TEST(CodePage, TakesNoCharacterForOneThatLooksLikeIt) {
  ASSERT_EQ(GetACP(), 1252u);
  // A best-fit conversion would turn Ā into A, but it must become a question mark.
  EXPECT_THAT(ToAnsiCodePage({L'1', L'é', L'Ā', L'я'}), testing::ElementsAre('1', 0xE9, '?', '?'));
  EXPECT_THAT(ToAnsiCodePage({}), testing::IsEmpty());
}

}  // namespace
}  // namespace tolven::test
