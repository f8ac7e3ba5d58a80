// The installed form: `cmake --install` of this build tree into a scratch
// prefix gives the two programs and their manual pages, and the installed
// orblis runs the kelvar installed beside it; the Debian package that cpack
// makes holds the same files and names the libraries they link.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <set>
#include <sstream>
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
        const std::string source = "\n" + text.Out;
        std::smatch found;
        ASSERT_TRUE(std::regex_search(source, found, title)) << text.Out.substr(0, 200);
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
    // And the changelog a Debian package has.
    expected.insert("usr/share/doc/orblis/changelog.gz");
    EXPECT_EQ(FilesUnder(root), expected);
    EXPECT_EQ(RunProgram({(root / "usr/bin/orblis").string(), "--version"}).Status, 0);
    EXPECT_EQ(RunProgram({(root / "usr/bin/kelvar").string(), "--version"}).Status, 0);
}

// The package as the README makes it, from a Release build of the source,
// through lintian: nothing but the tags the README lists as remaining.
TEST_F(InstallTest, TheReleasePackagePassesLintianButForTheTagsTheReadmeExplains) {
    if (RunShell("command -v lintian && command -v dpkg-shlibdeps").Status != 0) {
        GTEST_SKIP() << "lintian and dpkg-shlibdeps (dpkg-dev) are needed to check the package";
    }
    // Configured without a maintainer named anywhere: the default must be
    // no bogus address either.
    RunOptions options;
    options.Unset = {"DEBEMAIL", "EMAIL", "DEBFULLNAME"};
    const fs::path build = dir / "release";
    const RunResult configured =
        RunProgram({CMAKE_COMMAND_PATH, "-S", ORBLIS_SOURCE_DIR, "-B", build.string(), "-G",
                    "Ninja", "-DCMAKE_BUILD_TYPE=Release", "-DORBLIS_TESTS=OFF"},
                   options);
    ASSERT_EQ(configured.Status, 0) << configured.Out << configured.Err;
    const RunResult compiled = RunProgram({CMAKE_COMMAND_PATH, "--build", build.string(), "-j4",
                                           "--target", "orblis", "kelvar", "man_pages"});
    ASSERT_EQ(compiled.Status, 0) << compiled.Out << compiled.Err;
    const fs::path out = dir.MakeDir("package");
    const RunResult packed =
        RunProgram({CPACK_COMMAND_PATH, "--config", (build / "CPackConfig.cmake").string(), "-G",
                    "DEB", "-B", out.string()});
    ASSERT_EQ(packed.Status, 0) << packed.Out << packed.Err;
    std::vector<fs::path> packages;
    for (const auto& entry : fs::directory_iterator(out)) {
        if (entry.path().extension() == ".deb") packages.push_back(entry.path());
    }
    ASSERT_EQ(packages.size(), 1u);

    const RunResult maintainer =
        RunProgram({"dpkg-deb", "--field", packages.front().string(), "Maintainer"});
    EXPECT_EQ(maintainer.Out, "ORBLIS maintainers <orblis@example.org>\n");
    const RunResult lint =
        RunProgram({"lintian", "--display-info", "--fail-on", "none", packages.front().string()});
    EXPECT_EQ(lint.Status, 0) << lint.Err;
    std::set<std::string> tags;
    std::istringstream lines(lint.Out);
    for (std::string line; std::getline(lines, line);) tags.insert(line);
    EXPECT_EQ(tags, (std::set<std::string>{
                        "E: orblis: embedded-library zlib [usr/bin/kelvar]",
                        "E: orblis: no-copyright-file",
                    }))
        << lint.Out;
    // The changelog lintian asks for, with the package's version.
    const fs::path root = dir.MakeDir("unpacked");
    ASSERT_EQ(RunProgram({"dpkg-deb", "-x", packages.front().string(), root.string()}).Status, 0);
    const RunResult changelog =
        RunShell("gzip -dc '" + (root / "usr/share/doc/orblis/changelog.gz").string() + "'");
    EXPECT_TRUE(changelog.Out.starts_with("orblis (" ORBLIS_VERSION ") unstable; urgency=medium\n"))
        << changelog.Out;

    // Debian's own settings for who builds a package name its maintainer.
    options.Unset = {"EMAIL"};
    options.Environment = {{"DEBFULLNAME", "Ada Builder"}, {"DEBEMAIL", "ada@builder.test"}};
    const fs::path other = dir / "other";
    ASSERT_EQ(RunProgram({CMAKE_COMMAND_PATH, "-S", ORBLIS_SOURCE_DIR, "-B", other.string(), "-G",
                          "Ninja", "-DORBLIS_TESTS=OFF"},
                         options)
                  .Status,
              0);
    EXPECT_NE(ReadFile(other / "CMakeCache.txt")
                  .find("ORBLIS_PACKAGE_MAINTAINER:STRING=Ada Builder <ada@builder.test>\n"),
              std::string::npos);
}

}  // namespace
}  // namespace orblis::testing
