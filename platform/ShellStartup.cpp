#include "platform/ShellStartup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "model/Platform.h"
#include "platform/PosixFiles.h"
#include "posix/UniqueFd.h"

namespace orblis::platform {
namespace {

std::string_view BaseName(std::string_view path) {
    const size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name.starts_with('-')) name.remove_prefix(1);  // a login shell's name
    return name;
}

bool OneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    for (std::string_view candidate : names) {
        if (name == candidate) return true;
    }
    return false;
}

// The file an interactive shell of this name reads when ENV is not set, as
// the shell writes it; empty for none.
std::string_view StartupFileWithoutEnv(std::string_view name) {
    if (OneOf(name, {"mksh", "lksh"})) return "$HOME/.mkshrc";
    if (OneOf(name, {"ksh", "ksh93"})) return "$HOME/.kshrc";
    return {};
}

std::optional<std::string> Variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

// A line that gives name back the value it had in this process's
// environment, or unsets it.
std::string RestoreLine(std::string_view name, const std::optional<std::string>& value) {
    std::string line;
    if (value) {
        line.append(name).append("=").append(ShellQuote(*value)).append("; export ");
        line.append(name).append("\n");
    } else {
        line.append("unset ").append(name).append("\n");
    }
    return line;
}

constexpr std::string_view Heading =
    "# Startup of the shell started from ORBLIS: the user's own startup, then\n"
    "# EXIT in any letter case leaves, as on DOS.\n";

std::string BashStartup() {
    std::string text(Heading);
    text += "if [ -f \"$HOME/.bashrc\" ]; then . \"$HOME/.bashrc\"; fi\n";
    text += ExitAliases();
    return text;
}

std::string PosixStartup(std::string_view name, const std::optional<std::string>& env) {
    std::string text(Heading);
    text += RestoreLine("ENV", env);
    // The user's ENV is taken as the path it names; it is not expanded again.
    if (env && !env->empty()) {
        const std::string file = ShellQuote(*env);
        text += "if [ -r " + file + " ]; then . " + file + "; fi\n";
    } else if (const std::string_view file = StartupFileWithoutEnv(name); !file.empty()) {
        const std::string quoted = '"' + std::string(file) + '"';
        text += "if [ -r " + quoted + " ]; then . " + quoted + "; fi\n";
    }
    text += ExitAliases();
    return text;
}

// zsh reads $ZDOTDIR/.zshenv, then $ZDOTDIR/.zshrc. The first puts the
// user's ZDOTDIR back for the user's .zshenv (which may set ZDOTDIR itself)
// and returns to this directory so that zsh comes to the second, which puts
// the user's value back for good and reads the user's .zshrc.
std::string ZshEnvStartup(const std::optional<std::string>& zdotdir) {
    std::string text(Heading);
    text += "orblis_startup=$ZDOTDIR\n";
    text += RestoreLine("ZDOTDIR", zdotdir);
    text +=
        "if [[ -f \"${ZDOTDIR:-$HOME}/.zshenv\" ]]; then source \"${ZDOTDIR:-$HOME}/.zshenv\"; "
        "fi\n";
    text += "orblis_user_zdotdir=${ZDOTDIR-}\n";
    text += "orblis_user_zdotdir_set=${ZDOTDIR+1}\n";
    text += "ZDOTDIR=$orblis_startup\n";
    return text;
}

std::string ZshRcStartup(bool exported) {
    std::string text(Heading);
    text += "if [[ -n $orblis_user_zdotdir_set ]]; then ZDOTDIR=$orblis_user_zdotdir";
    text += exported ? "; export ZDOTDIR" : "";
    text += "; else unset ZDOTDIR; fi\n";
    text += "unset orblis_startup orblis_user_zdotdir orblis_user_zdotdir_set\n";
    text +=
        "if [[ -f \"${ZDOTDIR:-$HOME}/.zshrc\" ]]; then source \"${ZDOTDIR:-$HOME}/.zshrc\"; fi\n";
    text += ExitAliases();
    return text;
}

}  // namespace

ShellFamily FamilyOfShell(std::string_view path) {
    const std::string_view name = BaseName(path);
    if (OneOf(name, {"bash", "rbash"})) return ShellFamily::Bash;
    if (name == "zsh") return ShellFamily::Zsh;
    if (OneOf(name, {"sh", "dash", "ash", "ksh", "ksh93", "mksh", "lksh", "pdksh", "posh"})) {
        return ShellFamily::Posix;
    }
    return ShellFamily::Other;
}

std::string ExitAliases() {
    constexpr std::string_view word = "exit";
    std::string text = "alias";
    for (unsigned mask = 1; mask < (1u << word.size()); ++mask) {
        text += ' ';
        for (size_t i = 0; i < word.size(); ++i) {
            const bool upper = (mask >> (word.size() - 1 - i)) & 1;
            text += upper ? static_cast<char>(word[i] - 'a' + 'A') : word[i];
        }
        text += "=exit";
    }
    text += '\n';
    return text;
}

std::string ShellQuote(std::string_view text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    quoted += '\'';
    return quoted;
}

ShellStartup::ShellStartup(const std::string& path) {
    arguments_.push_back(path);
    const ShellFamily family = FamilyOfShell(path);
    if (family == ShellFamily::Other) return;

    // A TMPDIR that cannot be used (missing, no directory, not writable,
    // full) gives way to /tmp.
    std::vector<std::string> places;
    const std::optional<std::string> tmpdir = Variable("TMPDIR");
    if (tmpdir && !tmpdir->empty() && *tmpdir != "/tmp") places.push_back(*tmpdir);
    places.push_back("/tmp");
    for (size_t i = 0; i < places.size(); ++i) {
        try {
            WriteStartup(places[i], path, family);
            return;
        } catch (const PlatformError&) {
            arguments_.resize(1);
            settings_.clear();
            if (i + 1 == places.size()) throw;
        }
    }
}

void ShellStartup::WriteStartup(const std::string& place, const std::string& path,
                                ShellFamily family) {
    std::string pattern = place + "/orblis-shell.XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw PlatformError(FileErrorText("create", pattern, errno));
    }
    directory_ = pattern;
    try {
        switch (family) {
            case ShellFamily::Bash:
                WriteFile("bashrc", BashStartup());
                arguments_.push_back("--rcfile");
                arguments_.push_back(directory_ + "/bashrc");
                break;
            case ShellFamily::Posix:
                WriteFile("shrc", PosixStartup(BaseName(path), Variable("ENV")));
                settings_.push_back("ENV=" + directory_ + "/shrc");
                break;
            case ShellFamily::Zsh: {
                const std::optional<std::string> zdotdir = Variable("ZDOTDIR");
                WriteFile(".zshenv", ZshEnvStartup(zdotdir));
                WriteFile(".zshrc", ZshRcStartup(zdotdir.has_value()));
                settings_.push_back("ZDOTDIR=" + directory_);
                break;
            }
            case ShellFamily::Other:
                break;
        }
    } catch (...) {
        RemoveFiles();
        throw;
    }
}

ShellStartup::~ShellStartup() { RemoveFiles(); }

void ShellStartup::RemoveFiles() {
    for (const std::string& file : files_) ::unlink(file.c_str());
    files_.clear();
    if (!directory_.empty()) ::rmdir(directory_.c_str());
    directory_.clear();
}

void ShellStartup::WriteFile(const std::string& name, const std::string& text) {
    const std::string file = directory_ + "/" + name;
    posix::UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd.Valid()) throw PlatformError(FileErrorText("create", file, errno));
    files_.push_back(file);
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd.Get(), text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw PlatformError(FileErrorText("write", file, n == 0 ? ENOSPC : errno));
        written += static_cast<size_t>(n);
    }
    if (fd.Close() != 0) throw PlatformError(FileErrorText("close", file, errno));
}

}  // namespace orblis::platform
