#pragma once

// How the user's interactive shell is started so that the way back to ORBLIS
// is typed as on DOS: EXIT and every other letter case of exit leave it, as
// exit and Ctrl+D always do. The common shells get a startup file of their own
// that first runs the user's usual one and then defines an alias for each case
// form of exit:
//
// - bash: "--rcfile FILE", FILE sourcing ~/.bashrc;
// - dash, sh, ash, ksh, mksh and their kin: ENV naming FILE, which sources the
//   file the user's ENV named (or ~/.kshrc, ~/.mkshrc where those shells read
//   one without ENV) and sets ENV back;
// - zsh: ZDOTDIR naming a directory whose .zshenv and .zshrc source the user's
//   and set ZDOTDIR back.
//
// Other shells are started as they are. The files live in a private directory
// (mkdtemp under $TMPDIR, and under /tmp when TMPDIR is unset or cannot be
// used) that is removed with the ShellStartup.

#include <string>
#include <string_view>
#include <vector>

namespace orblis::platform {

enum class ShellFamily { Bash, Posix, Zsh, Other };

// Which startup files the shell at path reads, by the name of its file.
ShellFamily FamilyOfShell(std::string_view path);

// The case forms of "exit" other than "exit" itself, as aliases:
// "alias EXIT=exit EXIt=exit ..." and a line end.
std::string ExitAliases();

// Text quoted for a POSIX shell, taken literally.
std::string ShellQuote(std::string_view text);

class ShellStartup {
public:
    // Writes the startup files for the shell at path; the environment values
    // it saves (ENV, ZDOTDIR) are read now. Throws PlatformError when the
    // private directory or a file can be made neither under $TMPDIR nor
    // under /tmp.
    explicit ShellStartup(const std::string& path);
    ~ShellStartup();
    ShellStartup(const ShellStartup&) = delete;
    ShellStartup& operator=(const ShellStartup&) = delete;

    // The argument vector, the shell's path first.
    const std::vector<std::string>& Arguments() const { return arguments_; }
    // "NAME=value" settings that the shell's environment takes over those of
    // this process.
    const std::vector<std::string>& Settings() const { return settings_; }

private:
    // The private directory under place and the files of family in it.
    void WriteStartup(const std::string& place, const std::string& path, ShellFamily family);
    void WriteFile(const std::string& name, const std::string& text);
    void RemoveFiles();

    std::string directory_;
    std::vector<std::string> files_;  // written into directory_
    std::vector<std::string> arguments_;
    std::vector<std::string> settings_;
};

}  // namespace orblis::platform
