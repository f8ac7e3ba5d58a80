#pragma once

// The file list command: appends one JobLine per selected file to the list file
// "kelvar.lst", which is only ever appended to.

#include "catalogue/Program.h"

namespace orblis {

// Shows "ファイルリスト出力中" on row 25 while it works and blanks it after.
// The list file is opened (created when missing) only for a non-empty
// selection (SelectedFiles). Tags, totals, cursor and page are left as they were.
void WriteFileList(Program& program);

}  // namespace orblis
