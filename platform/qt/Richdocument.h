// The one converter between the text model (RichText) and the document of a Qt text control, both ways:
// font name, character set, pitch, size in half points, colour, the four styles and paragraph alignment.
// Positions agree: a QTextDocument counts UTF-16 units with one per paragraph break, as RichText does.
#pragma once

#include "platform/Richtext.h"

class QTextCharFormat;
class QTextDocument;

namespace quillory::platform {

// Replaces the document's content and its undo history with `text`.
void RichTextToDocument(const RichText& text, QTextDocument& document);
// The document's content as a text model; characters the control added that the model cannot hold (an
// object replacement character) are kept as they are.
RichText RichTextFromDocument(const QTextDocument& document);

// A character format of the control from the model's, and back.
QTextCharFormat ToQtFormat(const CharFormat& format);
CharFormat FromQtFormat(const QTextCharFormat& format);

}  // namespace quillory::platform
