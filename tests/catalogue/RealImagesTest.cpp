// The catalogue over images made by the real mastering tools: whatever the
// tool puts at block 18 (a path table, a volume descriptor set terminator, the
// root directory itself), the root is found through the primary volume
// descriptor's root record, and every listing matches the image's records.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "catalogue/Navigation.h"
#include "catalogue/StartUp.h"
#include "model/Texts.h"
#include "tests/catalogue/CatalogueRig.h"
#include "tests/fixtures/RealImages.h"
#include "tests/fixtures/TempDir.h"

namespace orblis::testing {
namespace {

Bytes ReadWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The rows a listing of these records must show.
std::vector<RowSummary> ExpectedRows(const std::vector<ImageEntry>& records) {
    std::vector<RowSummary> rows;
    for (const ImageEntry& record : records) {
        if (record.Name == Bytes(1, '\0')) {
            rows.push_back({6, Bytes(SelfEntryName), record.Extent, record.Size});
        } else if (record.Name == Bytes(1, '\1')) {
            rows.push_back({10, Bytes(ParentEntryName), record.Extent, record.Size});
        } else if (record.IsDirectory()) {
            rows.push_back({2, record.Name + "\\", record.Extent, record.Size});
        } else {
            rows.push_back({0, record.Name, record.Extent, record.Size});
        }
    }
    return rows;
}

// Start-up over the sample tree made with options, then into DATA and back.
void CheckLayout(const IsoOptions& options) {
    TempDir temp;
    WriteSampleTree(temp.MakeDir("tree"));
    MakeIso(temp / "tree", temp / "disc.iso", options);
    const VolumeInfo volume = ReadVolume(temp / "disc.iso");

    CatalogueRig rig;
    rig.Reader.SetDisc(ReadWhole(temp / "disc.iso"));
    StartUp(rig.Program);
    EXPECT_EQ(rig.Program.State.VolumeLabel, volume.VolumeId);
    EXPECT_EQ(rig.DumpJob().Start, int64_t(volume.RootExtent) * 2048);
    EXPECT_EQ(DecodedRows(rig.Program), ExpectedRows(ReadDirectory(temp / "disc.iso", "/")));
    EXPECT_EQ(rig.Program.State.FileCount, 2);
    EXPECT_EQ(rig.Program.State.FileBytes, 58023);

    // Into DATA and back.
    int data = 0;
    for (int i = 1; i <= rig.Program.State.EntryCount; ++i) {
        if (rig.Program.Table[i].EntryName == "DATA\\") data = i;
    }
    ASSERT_NE(data, 0);
    rig.Program.State.CursorIndex = data;
    ReturnKey(rig.Program);
    EXPECT_EQ(rig.Program.State.CurrentPath, ":\\DATA\\");
    EXPECT_EQ(DecodedRows(rig.Program), ExpectedRows(ReadDirectory(temp / "disc.iso", "/DATA")));
    BsKey(rig.Program);
    EXPECT_EQ(rig.Program.State.CurrentPath, ":\\");
    EXPECT_EQ(DecodedRows(rig.Program), ExpectedRows(ReadDirectory(temp / "disc.iso", "/")));
}

TEST(RealImagesTest, FindsTheRootOfEveryLayout) {
    struct LayoutCase {
        const char* Title;
        IsoOptions Options;
    };
    IsoOptions plain;
    IsoOptions joliet;
    joliet.Joliet = true;
    joliet.PathTableAtBlock18 = false;
    IsoOptions rockRidge;
    rockRidge.RockRidge = true;
    rockRidge.PathTableAtBlock18 = false;
    IsoOptions xorriso;
    xorriso.Tool = IsoTool::Xorriso;
    xorriso.PathTableAtBlock18 = false;
    const LayoutCase cases[] = {
        {"genisoimage, path table at block 18", plain},
        {"genisoimage with Joliet: the terminator at block 18", joliet},
        {"genisoimage with Rock Ridge, path table at block 19", rockRidge},
        {"xorriso: the root itself at block 18", xorriso},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.Title);
        CheckLayout(c.Options);
    }
}

}  // namespace
}  // namespace orblis::testing
