/*
 * Lets assistive technology read, select and edit the editor's text through Qt's text and
 * editable-text interfaces. Callers count in characters while the control and the view of long
 * lines count in UTF-8 bytes, so an offset passes through positionOf on its way in and a position
 * through offsetOf on its way out. Text and styles are fetched from the control on each call; the
 * caret's offset is kept between calls and refreshed by the control's update signal. While the
 * view of long lines is active, it answers for places on screen and carries out scrolling, caret
 * moves and replacements in the control's stead.
 */
#include "editor/EditorAccessible.h"

#include "editor/Editor.h"
#include "editor/LongLineView.h"

#include <QFontMetrics>
#include <QRect>
#include <Qsci/qsciscintillabase.h>

#include <algorithm>

using Sci = QsciScintillaBase;

EditorAccessible::EditorAccessible(Editor *editor) : QAccessibleWidget(editor, QAccessible::EditableText)
{
    // The lambda holds this object, but the editor as context only ends the connection with the
    // editor. The handle is kept so that the destructor can end it sooner.
    updates = QObject::connect(editor, &QsciScintillaBase::SCN_UPDATEUI, editor, [this] { caretUpdated(); });
}

EditorAccessible::~EditorAccessible()
{
    // The editor may outlive this object; its next update would otherwise call into a destroyed
    // one.
    QObject::disconnect(updates);
}

QsciScintillaBase *EditorAccessible::control() const
{
    return static_cast<QsciScintillaBase *>(widget());
}

long EditorAccessible::send(unsigned int message, unsigned long wParam, long lParam) const
{
    return control()->SendScintilla(message, wParam, lParam);
}

LongLineView *EditorAccessible::view() const
{
    // The cast holds because the constructor takes nothing but an Editor. The view is null until
    // it is made and may be inactive afterwards; callers get null in both cases and turn to the
    // control.
    LongLineView *longLines = static_cast<Editor *>(widget())->longLineView();
    return longLines && longLines->active() ? longLines : nullptr;
}

qint64 EditorAccessible::positionOf(int offset) const
{
    // Counts whole characters from the start of the text: in "aéb", offset 2 is byte 3, as é takes
    // two bytes. An offset past the end gives 0.
    return send(Sci::SCI_POSITIONRELATIVE, 0, offset);
}

int EditorAccessible::offsetOf(qint64 position) const
{
    return int(send(Sci::SCI_COUNTCHARACTERS, 0, static_cast<long>(position)));
}

void EditorAccessible::caretUpdated()
{
    // The control also signals for scrolling and other updates that leave the caret in place; only
    // a changed offset is worth an event.
    const int offset = offsetOf(send(Sci::SCI_GETCURRENTPOS));
    if (offset == caretOffset)
        return;
    // Stored before the event goes out, as a listener may ask for cursorPosition while handling
    // it.
    caretOffset = offset;
    QAccessibleTextCursorEvent moved(control(), offset);
    QAccessible::updateAccessibility(&moved);
}

QAccessible::State EditorAccessible::state() const
{
    QAccessible::State st = QAccessibleWidget::state();
    st.selectableText = true;
    st.multiLine = true;
    if (send(Sci::SCI_GETREADONLY))
        st.readOnly = true;
    else
        st.editable = true;
    return st;
}

void *EditorAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    // Each interface is a base of its own, and the caller gets a bare void pointer: without the
    // cast to that very base it could point at the wrong part of the object.
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

void EditorAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || send(Sci::SCI_GETSELECTIONEMPTY))
        return;
    *startOffset = offsetOf(send(Sci::SCI_GETSELECTIONSTART));
    *endOffset = offsetOf(send(Sci::SCI_GETSELECTIONEND));
}

int EditorAccessible::selectionCount() const
{
    return send(Sci::SCI_GETSELECTIONEMPTY) ? 0 : 1;
}

void EditorAccessible::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

void EditorAccessible::removeSelection(int selectionIndex)
{
    // There is one selection at most, so index 0 is the only one that means anything.
    if (selectionIndex != 0)
        return;
    send(Sci::SCI_CLEARSELECTIONS);
    // The view draws the selection the control keeps.
    if (LongLineView *longLines = view())
        longLines->update();
}

void EditorAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    // Neither message scrolls nor lays out.
    send(Sci::SCI_SETSELECTIONSTART, static_cast<unsigned long>(positionOf(startOffset)));
    // The start must go first: it sets the anchor, then the end sets the caret. For 2 and 5 the
    // anchor is at 2 and the caret at 5; an end before the start leaves an empty selection at the
    // end.
    send(Sci::SCI_SETSELECTIONEND, static_cast<unsigned long>(positionOf(endOffset)));
    if (LongLineView *longLines = view())
        longLines->update();
}

int EditorAccessible::cursorPosition() const
{
    // The offset last reported by caretUpdated, which spares counting the characters before the
    // caret on each query.
    return caretOffset;
}

void EditorAccessible::setCursorPosition(int position)
{
    const qint64 pos = positionOf(position);
    if (LongLineView *longLines = view())
        longLines->select(pos, pos);
    else
        send(Sci::SCI_GOTOPOS, static_cast<unsigned long>(pos));
}

QString EditorAccessible::textRange(qint64 start, qint64 end) const
{
    if (end <= start)
        return {};
    // The pointer leads into the control's own buffer and holds only until the text changes, so
    // the bytes are converted into a string at once.
    const auto *bytes = reinterpret_cast<const char *>(
        send(Sci::SCI_GETRANGEPOINTER, static_cast<unsigned long>(start), static_cast<long>(end - start)));
    return QString::fromUtf8(bytes, end - start);
}

QString EditorAccessible::text(int startOffset, int endOffset) const
{
    return textRange(positionOf(startOffset), positionOf(endOffset));
}

int EditorAccessible::characterCount() const
{
    return offsetOf(send(Sci::SCI_GETTEXTLENGTH));
}

// Turns a caller's offset into a byte position, or -1 if there is none. In a text of 10
// characters, -1 and 10 both mean the end, and 11 is refused; an empty text refuses everything.
qint64 EditorAccessible::validPosition(int offset) const
{
    const int count = characterCount();
    if (offset == -1)
        offset = count;
    if (count == 0 || offset < 0 || offset > count)
        return -1;
    return positionOf(offset);
}

// Finds the piece of text around a byte position as [start, end), in bytes. On false the two may
// already have been written and mean nothing.
bool EditorAccessible::boundaries(qint64 position, QAccessible::TextBoundaryType type, qint64 *start, qint64 *end) const
{
    const auto pos = static_cast<unsigned long>(position);
    switch (type) {
    case QAccessible::CharBoundary:
        *start = position;
        *end = send(Sci::SCI_POSITIONAFTER, pos);
        return true;
    case QAccessible::WordBoundary:
        *start = send(Sci::SCI_WORDSTARTPOSITION, pos, 1);
        *end = send(Sci::SCI_WORDENDPOSITION, pos, 1);
        // In "ab  cd", position 3 touches no word, so both searches stay at 3. Going back over the
        // blanks gives 2 as the end, and the word search from there gives 0: the piece is "ab".
        if (*start == *end) {
            // Between words: the word before.
            *end = send(Sci::SCI_WORDSTARTPOSITION, pos, 0);
            // The gap reaches back to the start of the text, so no word comes before it.
            if (*end == 0)
                return false;
            *start = send(Sci::SCI_WORDSTARTPOSITION, static_cast<unsigned long>(*end), 1);
        }
        return true;
    case QAccessible::LineBoundary: {
        // A line includes its break, as its end is the start of the next line: in "ab\ncd",
        // position 4 gives [3, 5) and position 1 gives [0, 3).
        const long line = send(Sci::SCI_LINEFROMPOSITION, pos);
        *start = send(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
        *end = send(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line + 1));
        // After the last line break.
        return *start != *end;
    }
    case QAccessible::NoBoundary:
        *start = 0;
        *end = send(Sci::SCI_GETTEXTLENGTH);
        return true;
    // Not supported: the callers then return an empty string with both offsets at -1.
    case QAccessible::SentenceBoundary:
    case QAccessible::ParagraphBoundary:
        break;
    }
    return false;
}

QString EditorAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                                           int *endOffset) const
{
    *startOffset = *endOffset = -1;
    const qint64 position = validPosition(offset);
    qint64 start = 0, end = 0;
    // Two steps: the piece around the offset, then the one holding the byte before it. For lines
    // in "ab\ncd", offset 4 gives [3, 5), and byte 2 then gives [0, 3).
    if (position < 0 || !boundaries(position, boundaryType, &start, &end) || start == 0 ||
        !boundaries(start - 1, boundaryType, &start, &end))
        return {};
    *startOffset = offsetOf(start);
    *endOffset = offsetOf(end);
    return textRange(start, end);
}

QString EditorAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                                          int *endOffset) const
{
    *startOffset = *endOffset = -1;
    const qint64 position = validPosition(offset);
    qint64 start = 0, end = 0;
    // A piece's end is exclusive, so for lines it is already the first byte of the next one. A
    // piece that reaches the end of the text has nothing after it.
    if (position < 0 || !boundaries(position, boundaryType, &start, &end) || end >= send(Sci::SCI_GETTEXTLENGTH) ||
        !boundaries(end, boundaryType, &start, &end))
        return {};
    *startOffset = offsetOf(start);
    *endOffset = offsetOf(end);
    return textRange(start, end);
}

QString EditorAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                                       int *endOffset) const
{
    *startOffset = *endOffset = -1;
    const qint64 position = validPosition(offset);
    qint64 start = 0, end = 0;
    // Between words this yields the word before, so the range reported need not contain the offset
    // asked for.
    if (position < 0 || !boundaries(position, boundaryType, &start, &end))
        return {};
    *startOffset = offsetOf(start);
    *endOffset = offsetOf(end);
    return textRange(start, end);
}

QFont EditorAccessible::fontOf(int style) const
{
    char family[64] = {};
    const long length = control()->SendScintilla(Sci::SCI_STYLEGETFONT, static_cast<unsigned long>(style), family);
    // The control's weights are on QFont's scale, 400 for normal and 700 for bold, and go in
    // unconverted.
    return QFont(QString::fromUtf8(family, int(std::clamp<long>(length, 0, 63))),
                 int(send(Sci::SCI_STYLEGETSIZE, static_cast<unsigned long>(style))),
                 int(send(Sci::SCI_STYLEGETWEIGHT, static_cast<unsigned long>(style))),
                 send(Sci::SCI_STYLEGETITALIC, static_cast<unsigned long>(style)) != 0);
}

QRect EditorAccessible::characterRect(int offset) const
{
    const qint64 position = positionOf(offset);
    // Where the character is drawn, from whichever draws it: the control would lay out a long line
    // for its answer.
    LongLineView *longLines = view();
    const QPoint at = longLines ? longLines->pointOf(position)
                                  : QPoint(int(send(Sci::SCI_POINTXFROMPOSITION, 0, static_cast<long>(position))),
                                           int(send(Sci::SCI_POINTYFROMPOSITION, 0, static_cast<long>(position))));
    const QFontMetrics metrics(fontOf(int(send(Sci::SCI_GETSTYLEAT, static_cast<unsigned long>(position)))));
    // Behind the last character the range is empty, so the rectangle has no width but keeps the
    // line's height.
    QRect rect(at, QSize(metrics.horizontalAdvance(text(offset, offset + 1)), metrics.height()));
    // Both sources answer in viewport coordinates, while accessibility clients expect screen
    // coordinates.
    rect.moveTo(control()->viewport()->mapToGlobal(rect.topLeft()));
    return rect;
}

int EditorAccessible::offsetAtPoint(const QPoint &point) const
{
    const QPoint at = control()->viewport()->mapFromGlobal(point);
    LongLineView *longLines = view();
    const qint64 position =
        longLines ? longLines->positionAt(at)
                    : send(Sci::SCI_POSITIONFROMPOINT, static_cast<unsigned long>(at.x()), at.y());
    return position >= 0 ? offsetOf(position) : -1;
}

void EditorAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    const qint64 start = positionOf(startIndex), end = positionOf(endIndex);
    if (LongLineView *longLines = view())
        longLines->showRange(start, end);
    else
        send(Sci::SCI_SCROLLRANGE, static_cast<unsigned long>(end), static_cast<long>(start));
}

QString EditorAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    const qint64 position = positionOf(offset);
    const long style = send(Sci::SCI_GETSTYLEAT, static_cast<unsigned long>(position));
    // The run of text in this style around the offset.
    qint64 start = position;
    int startText = offset;
    // Offsets are counted along with the byte positions, which saves converting them back. With
    // styles 0 0 1 1 1 0 on six one-byte characters, offset 3 gives [2, 5). A text in one style is
    // walked from end to end.
    while (start > 0) {
        const qint64 before = send(Sci::SCI_POSITIONBEFORE, static_cast<unsigned long>(start));
        if (send(Sci::SCI_GETSTYLEAT, static_cast<unsigned long>(before)) != style)
            break;
        start = before;
        --startText;
    }
    *startOffset = startText;
    qint64 end = send(Sci::SCI_POSITIONAFTER, static_cast<unsigned long>(position));
    int endText = offset + 1;
    const qint64 last = send(Sci::SCI_GETTEXTLENGTH);
    while (end < last && send(Sci::SCI_GETSTYLEAT, static_cast<unsigned long>(end)) == style) {
        end = send(Sci::SCI_POSITIONAFTER, static_cast<unsigned long>(end));
        ++endText;
    }
    *endOffset = endText;

    const auto rgb = [](long bgr) {
        // The control keeps red in the lowest byte: 0x800000 becomes rgb(0,0,128).
        return QStringLiteral("rgb(%1,%2,%3)").arg(bgr & 0xFF).arg((bgr >> 8) & 0xFF).arg((bgr >> 16) & 0xFF);
    };
    const auto styleSends = static_cast<unsigned long>(style);
    const QFont font = fontOf(int(style));
    QString family = font.family();
    // These characters have a meaning in the attribute string. The backslash must come first, or
    // those added for the others would be doubled.
    for (const char *special : {"\\", ":", ",", "=", ";", "\""})
        family.replace(QLatin1String(special), QLatin1String("\\") + QLatin1String(special));
    QString attrs;
    const auto add = [&attrs](const char *name, const QString &value) {
        attrs += QLatin1String(name) + u':' + value + u';';
    };
    add("background-color", rgb(send(Sci::SCI_STYLEGETBACK, styleSends)));
    add("color", rgb(send(Sci::SCI_STYLEGETFORE, styleSends)));
    // The name the control's own object gives this attribute.
    add("font-familly", u'"' + family + u'"');
    add("font-size", QStringLiteral("%1pt").arg(font.pointSize()));
    add("font-style", QLatin1String(font.style() == QFont::StyleItalic    ? "italic"
                                    : font.style() == QFont::StyleOblique ? "oblique"
                                                                          : "normal"));
    // Anything heavier than 400 is reported as bold, so 600 is too.
    add("font-weight", QLatin1String(font.weight() > QFont::Normal ? "bold" : "normal"));
    if (send(Sci::SCI_STYLEGETUNDERLINE, styleSends))
        add("text-underline-type", QStringLiteral("single"));
    return attrs;
}

void EditorAccessible::deleteText(int startOffset, int endOffset)
{
    replaceText(startOffset, endOffset, QString());
}

void EditorAccessible::insertText(int offset, const QString &text)
{
    // Inserting moves no caret into view: the control lays out nothing for it.
    const QByteArray utf8 = text.toUtf8();
    // This message takes no length: the text ends at the first zero byte, which QByteArray puts
    // behind its data.
    control()->SendScintilla(Sci::SCI_INSERTTEXT, static_cast<unsigned long>(positionOf(offset)), utf8.constData());
}

void EditorAccessible::replaceText(int startOffset, int endOffset, const QString &text)
{
    // Both branches below replace whatever is selected, so the range must be selected first; the
    // user's own selection is lost.
    addSelection(startOffset, endOffset);
    const QByteArray utf8 = text.toUtf8();
    if (LongLineView *longLines = view())
        longLines->replaceSelection(utf8);
    else
        control()->SendScintilla(Sci::SCI_REPLACESEL, utf8.constData());
}
