#pragma once

// The terminal side of the console: mirrors the console model onto the user's
// terminal through ncursesw. The top-left 80x25 cells show the model; on a
// terminal of 24 rows its rows 2 to 25 stand on rows 1 to 24, the key help and
// title row left out. Only the cells that changed since the last Present are
// sent, and only when the program is about to wait. A terminal smaller than
// 80x24 shows a one-line notice until it is large enough again.

#include <memory>

#include "screen/Console.h"

namespace orblis::platform {

class Terminal {
public:
    explicit Terminal(const Console& model);
    ~Terminal();  // gives the terminal back if still held
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Takes the terminal: alternate screen, keypad transmit mode, input modes
    // (no echo, Ctrl+C / Ctrl+Z / flow control as plain bytes, Ctrl+\ left as
    // the quit character), colours. Throws PlatformError "cannot use the
    // terminal: reason" when its modes cannot be read or set; the terminal is
    // then left as it was found.
    void Start();
    // Sends what changed in the model and puts the terminal cursor where the
    // model's is.
    void Present();
    // Follows a new terminal size and redraws from the model.
    void Resize();
    // Gives the terminal back in its normal mode, on the normal screen, for a
    // child program that uses it; Resume takes it back and redraws it whole.
    void Suspend();
    void Resume();
    // Gives the terminal back for good. With showRows, the model's rows above
    // the cursor's row are then written to the normal screen as text (the
    // banner the quit sequence leaves).
    void Stop(bool showRows);
    // While the terminal is given back (suspended or stopped): clears the normal
    // screen and writes the model's rows above the cursor's row there as text,
    // so that what the program wrote from row 1 stands on row 1.
    void ShowRowsAboveCursor();

    bool Held() const { return held_; }
    // Whether the terminal, held, is smaller than 80x24, so that it shows the
    // notice instead of the screen.
    bool TooSmall() const;

private:
    // Writes the cells of row that differ from the shadow into the curses
    // screen (all of them when the shadow is not valid) and records them.
    void DrawRow(int row);
    // Takes the terminal's size from the driver; the next Present draws all.
    void FollowSize();

    const Console& model_;
    bool held_ = false;
    struct Shadow;
    std::unique_ptr<Shadow> shadow_;
};

}  // namespace orblis::platform
