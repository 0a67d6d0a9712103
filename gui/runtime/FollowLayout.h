// Resizing modes: a widget placed at a fixed position can follow its parent's
// edges when the parent is resized (keep its distance to the right edge,
// stretch with the width, stay centred, ...). Qt has nothing of the kind for
// absolutely placed children; every container gets one follower that moves
// its children on each resize.
#pragma once

class QWidget;

namespace Follow {

enum Mode : int {
    Left = 1,
    Right = 2,
    Top = 4,
    Bottom = 8,
    HCenter = 16,
    VCenter = 32,
    All = Left | Right | Top | Bottom,
    // What a control gets while its window's layout is "standard".
    Standard = Right | Bottom,
};

// From now on `widget` follows its parent's edges as `mode` says, starting
// from its present geometry. Mode Left | Top (or 0) stays put.
void Set(QWidget *widget, int mode);
// The program moved or resized `widget`: it follows from its new geometry.
void Rebase(QWidget *widget);
// The mode a new control gets in a window of this layout (-1: standard).
inline int ForLayout(int layout) { return layout == -1 ? Standard : layout; }

}  // namespace Follow
