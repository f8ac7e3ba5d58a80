#include "tests/e2e/OrblisRun.h"

namespace orblis::testing {

std::unique_ptr<ScreenSession> OrblisRun::StartOrblis(
    int rows, int cols, const std::map<std::string, std::string>& env) {
    SessionOptions options;
    options.Argv = {ORBLIS_BINARY, image.string()};
    options.Rows = rows;
    options.Cols = cols;
    options.WorkingDirectory = work;
    options.Environment["SHELL"] = "/bin/sh";
    options.Unset = {"KELVAR_DISC"};
    for (const auto& [name, value] : env) {
        options.Environment[name] = value;
    }
    return std::make_unique<ScreenSession>(options);
}

IsoOptions OrblisRun::SampleOptions() {
    IsoOptions options;
    options.RockRidge = true;
    options.VolumeId = "SAMPLE_VOLUME";
    return options;
}

IsoOptions OrblisRun::JolietOptions() {
    IsoOptions options = SampleOptions();
    options.Tool = IsoTool::Xorriso;
    options.Joliet = true;
    options.PathTableAtBlock18 = false;
    return options;
}

FinishedScreen OrblisRun::MakeSampleDisc(const IsoOptions& options) {
    WriteSampleTree(tree);
    MakeIso(tree, image, options);
    FinishedScreen screen;
    screen.VolumeLabel = options.VolumeId;
    const auto root = ReadDirectory(image, "/");
    screen.Rows = RowsOf(root);
    CountFiles(root, screen);
    return screen;
}

bool OnlyTerminalBytes(const std::string& text, std::string* why) {
    auto fail = [&](std::size_t at, const std::string& what) {
        if (why != nullptr) {
            *why = what + " at byte " + std::to_string(at);
        }
        return false;
    };
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char b = text[i];
        if (b < 0x20) {
            if (b != 0x1B && b != '\r' && b != '\n' && b != '\b' && b != '\t') {
                return fail(i, "control byte " + std::to_string(b));
            }
            ++i;
            continue;
        }
        if (b == 0x7F) {
            return fail(i, "DEL");
        }
        if (b < 0x80) {
            ++i;
            continue;
        }
        const int length = b >= 0xF0 && b < 0xF5   ? 4
                           : b >= 0xE0             ? 3
                           : b >= 0xC2 && b < 0xE0 ? 2
                                                   : 0;
        if (length == 0 || b >= 0xF5 || i + length > text.size()) {
            return fail(i, "invalid UTF-8 lead byte " + std::to_string(b));
        }
        char32_t c = b & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            const unsigned char t = text[i + k];
            if ((t & 0xC0) != 0x80) {
                return fail(i, "invalid UTF-8 sequence");
            }
            c = c << 6 | (t & 0x3F);
        }
        if (c >= 0x80 && c <= 0x9F) {
            return fail(i, "a C1 control character");
        }
        i += length;
    }
    return true;
}

}  // namespace orblis::testing
