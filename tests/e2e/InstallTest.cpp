// The installed form: `cmake --install` of this build tree into a scratch
// prefix gives the two programs and their manual pages, and the installed
// orblis runs the kelvar installed beside it; the Debian package that cpack
// makes holds the same files and names the libraries they link.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <set>
#include <string>

#include "tests/e2e/FaultChecks.h"
#include "tests/e2e/OrblisRun.h"

namespace orblis::testing {
namespace {

namespace fs = std::filesystem;

const std::set<std::string> InstalledFiles = {
    "bin/kelvar",
    "bin/orblis",
    "share/man/man1/kelvar.1.gz",
    "share/man/man1/orblis.1.gz",
};

// The files under root (links too), as paths relative to it.
std::set<std::string> FilesUnder(const fs::path& root) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_directory()) files.insert(fs::relative(entry.path(), root).string());
    }
    return files;
}

bool ExecutableByAll(const fs::path& file) {
    struct stat status {};
    return ::stat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           (status.st_mode & 0111) == 0111;
}

class InstallTest : public OrblisRun {
protected:
    fs::path prefix = dir / "prefix";

    // cmake --install of the build tree into prefix.
    ::testing::AssertionResult Install() {
        const RunResult run = RunProgram(
            {CMAKE_COMMAND_PATH, "--install", ORBLIS_BUILD_DIR, "--prefix", prefix.string()});
        if (run.Status != 0) {
            return ::testing::AssertionFailure()
                   << "cmake --install ended with " << run.Status << ":\n"
                   << run.Out << run.Err;
        }
        return ::testing::AssertionSuccess();
    }
};

TEST_F(InstallTest, InstallsBothProgramsAndAManualPageForEach) {
    ASSERT_TRUE(Install());
    EXPECT_EQ(FilesUnder(prefix), InstalledFiles);
    for (const char* program : {"orblis", "kelvar"}) {
        SCOPED_TRACE(program);
        const fs::path installed = prefix / "bin" / program;
        EXPECT_TRUE(ExecutableByAll(installed));
        const RunResult built =
            RunProgram({(fs::path(ORBLIS_BINARY).parent_path() / program).string(), "--version"});
        const RunResult run = RunProgram({installed.string(), "--version"});
        EXPECT_EQ(run.Status, 0);
        EXPECT_FALSE(run.Out.empty());
        EXPECT_EQ(run.Out, built.Out);
    }
    // Rendered for a UTF-8 terminal, as man does there: -k runs preconv over
    // the page, which turns its UTF-8 (named in its first line) into what
    // groff reads, as man's own preconv does; -ww turns on every warning, so
    // a roff mistake shows up on standard error.
    for (const char* page : {"orblis.1.gz", "kelvar.1.gz"}) {
        SCOPED_TRACE(page);
        const fs::path path = prefix / "share/man/man1" / page;
        const RunResult run =
            RunShell("gzip -dc '" + path.string() + "' | groff -k -Tutf8 -ww -man -z");
        EXPECT_EQ(run.Status, 0);
        EXPECT_EQ(run.Err, "");
        // The title line: name, section, the date of the page and the
        // version it describes, as man shows them at its foot.
        const RunResult text = RunShell("gzip -dc '" + path.string() + "'");
        const std::regex title(R"re(\n\.TH [A-Z]+ 1 (20[0-9]{2}-[01][0-9]-[0-3][0-9]) )re"
                               R"re("ORBLIS ([^"]*)" "User Commands"\n)re");
        const std::string page = "\n" + text.Out;
        std::smatch found;
        ASSERT_TRUE(std::regex_search(page, found, title)) << text.Out.substr(0, 200);
        EXPECT_EQ(found[2].str(), ORBLIS_VERSION);
    }
}

// The reader is found beside the installed orblis: PATH names an empty
// directory, so no other kelvar can be the one that runs.
TEST_F(InstallTest, TheInstalledOrblisRunsTheKelvarBesideIt) {
    ASSERT_TRUE(Install());
    const FinishedScreen expected = MakeSampleDisc();
    SessionOptions options;
    options.Argv = {(prefix / "bin/orblis").string(), image.string()};
    options.WorkingDirectory = work;
    options.Environment = {{"PATH", dir.MakeDir("empty").string()}, {"SHELL", "/bin/sh"}};
    options.Unset = {"KELVAR_DISC"};
    ScreenSession session(options);
    ASSERT_TRUE(WaitForBrowsingScreen(session)) << session.Dump();
    EXPECT_TRUE(ShowsScreen(session, expected));
    session.SendKeys("q");
    EXPECT_TRUE(EndedWithBanner(session, "終了しました。"));
}

TEST_F(InstallTest, TheDebianPackageHoldsTheSameFilesAndNamesTheirLibraries) {
    if (RunShell("command -v dpkg-shlibdeps && command -v dpkg-deb").Status != 0) {
        GTEST_SKIP() << "dpkg-deb and dpkg-shlibdeps (dpkg-dev) are needed to build the package";
    }
    const fs::path out = dir.MakeDir("package");
    const RunResult built = RunProgram({CPACK_COMMAND_PATH, "--config",
                                        std::string(ORBLIS_BUILD_DIR) + "/CPackConfig.cmake", "-G",
                                        "DEB", "-B", out.string()});
    ASSERT_EQ(built.Status, 0) << built.Out << built.Err;
    std::vector<fs::path> packages;
    for (const auto& entry : fs::directory_iterator(out)) {
        if (entry.path().extension() == ".deb") packages.push_back(entry.path());
    }
    ASSERT_EQ(packages.size(), 1u);
    const std::string deb = packages.front().string();

    const RunResult fields = RunProgram({"dpkg-deb", "--field", deb, "Package", "Depends"});
    ASSERT_EQ(fields.Status, 0) << fields.Err;
    EXPECT_TRUE(fields.Out.starts_with("Package: orblis\n")) << fields.Out;
    for (const char* library : {"libc6 ", "libncursesw6 ", "libtinfo6 ", "libstdc++6 "}) {
        EXPECT_NE(fields.Out.find(library), std::string::npos) << library << " in " << fields.Out;
    }

    const fs::path root = dir.MakeDir("unpacked");
    ASSERT_EQ(RunProgram({"dpkg-deb", "-x", deb, root.string()}).Status, 0);
    std::set<std::string> expected;
    for (const std::string& file : InstalledFiles) expected.insert("usr/" + file);
    EXPECT_EQ(FilesUnder(root), expected);
    EXPECT_EQ(RunProgram({(root / "usr/bin/orblis").string(), "--version"}).Status, 0);
    EXPECT_EQ(RunProgram({(root / "usr/bin/kelvar").string(), "--version"}).Status, 0);
}

}  // namespace
}  // namespace orblis::testing
