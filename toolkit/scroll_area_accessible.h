#pragma once

namespace veltora::toolkit {

// Makes every scroll area that Qt would give its own scroll-area interface (QScrollArea,
// QGraphicsView, a plain QAbstractScrollArea) answer a screen reader through one that checks the
// child it is asked for. Qt 6.4's interface reads its list of children (viewport, shown scroll
// bars, corner) without a bounds check, and a reader asks for child N after it counted the
// children in an earlier call: a scroll bar hidden in between (a page covered or closed, a page's
// content shrinking) makes Qt read past the list and dereference garbage, which crashes the
// program. Call once, after the QApplication exists and before any window is shown.
void installScrollAreaAccessible();

}  // namespace veltora::toolkit
