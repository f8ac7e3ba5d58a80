#include "commands/FileList.h"

#include "catalogue/Jobs.h"
#include "commands/Copy.h"
#include "model/Texts.h"
#include "screen/EntryList.h"

namespace orblis {

void WriteFileList(Program& program) {
    DrawMessage(program.Screen, FileListMessage);
    const std::vector<int> selection = SelectedFiles(program);
    if (!selection.empty()) {
        std::unique_ptr<TextFile> list = program.Disk.AppendTextFile(ListFileName);
        for (int i : selection) {
            CheckForcedStop(program);
            list->WriteLine(FileJobLine(program, i));
        }
        list->Close();
    }
    ClearMessage(program.Screen, int(FileListMessage.size()));
}

}  // namespace orblis
