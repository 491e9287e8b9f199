#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>

class ControlText;
class QPalette;

// How the document's text looks, whoever draws it: the control as the editor sets it up, and the view
// of long lines drawing what the control would.
struct TextStyle
{
    // The page is black on white, as it prints, whatever the desktop's colours.
    QColor paper = Qt::white;
    QColor ink = Qt::black;
    QColor caret = Qt::black;
    // The selection's background and text while this program holds the X11 primary selection: the
    // palette's where the selected text stays readable on them and they stand out from the white
    // paper, white on navy otherwise.
    QColor selection;
    QColor selectedText;
    // The control's own grey for its selection while another program holds the primary selection
    // (it cannot be told another one).
    QColor selectionElsewhere = QColor(0xB0, 0xB0, 0xB0);

    // What the editor sets the control up with.
    static TextStyle forPalette(const QPalette &palette);
    // What the control was set to (paper, ink, caret), with the selection from its palette, which the
    // control cannot be asked for.
    static TextStyle shownBy(const ControlText &text, const QPalette &palette);

    // How the control (set up so) and the view of long lines scroll to a caret that leaves the text's
    // area: the text comes scrollSlop along, or, for a caret gone further, the caret comes to
    // scrollEdge inside the side it left by.
    static constexpr double scrollSlop = 50;
    static constexpr double scrollEdge = 3;

    // Characters without a glyph of their own are drawn as boxes with a name in them: the control
    // characters, the C1 set, the Unicode line and paragraph separators, and bytes that start no
    // character (passed as WidthIndex::invalidByte). A tab is not one.
    static bool drawnAsBox(char32_t c);
    static QString boxName(char32_t c);
    // The boxes' characters as the control names them, in UTF-8: every single byte (the controls, DEL
    // and the bytes that are no character on their own), the C1 set and the two separators.
    static QList<QByteArray> boxedCharacters();
    // The room around a box's name, beside its width.
    static constexpr double boxPadding = 3;
};
