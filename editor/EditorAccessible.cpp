/*
 * Answers a screen reader's questions about the editor's text and tells it of changes, translating
 * between its character offsets and the control's byte positions. Questions pass through
 * positionOf() or offsetOf(), which count from a remembered pair and the cached total; settle()
 * must bring both up to date before they are read. The control's notices enter at changeComing(),
 * which tells a removal at once but leaves an insertion in `inserted` until the next change, the
 * next update or the end of the event loop's turn. Edits asked for here come back through the same
 * notices, so they are told like typed ones.
 */
#include "editor/EditorAccessible.h"

#include "editor/Editor.h"
#include "editor/TextView.h"
#include "editor/WordBounds.h"
#include "editor/ScreenPixels.h"

#include <QFontMetrics>
#include <QRect>
#include <QTimer>
#include <Qsci/qsciscintillabase.h>

#include <algorithm>
#include <cstring>

using Sci = QsciScintillaBase;

namespace {

// The text is UTF-8: a character starts at every byte but the continuation bytes, 10xxxxxx.
bool startsCharacter(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}

// The characters that start in eight bytes at once.
int startsIn(const char *eight)
{
    // Copied rather than cast, because the pointer may have any alignment. The machine's byte
    // order does not matter, since only the sum over the eight bytes is used.
    quint64 word;
    std::memcpy(&word, eight, 8);
    // Leaves a 1 in the lowest bit of each byte whose bit 7 is clear or bit 6 is set. For C3 A9,
    // the two bytes of one character, C3 gives 1 and A9 gives 0.
    const quint64 starts = ((~word >> 7) | (word >> 6)) & 0x0101010101010101ULL;
    // The multiplication adds the eight ones up in the top byte; the sum is 8 at most, so it
    // cannot overflow.
    return int((starts * 0x0101010101010101ULL) >> 56);
}

qint64 charactersIn(QByteArrayView bytes)
{
    qint64 count = 0;
    qsizetype i = 0;
    for (; i + 8 <= bytes.size(); i += 8)
        count += startsIn(bytes.data() + i);
    for (; i < bytes.size(); ++i)
        count += startsCharacter(bytes[i]);
    return count;
}

// The bytes from the start that hold the first `characters` characters, up to the start of the next;
// `characters` keeps those still to go when the bytes end first.
qsizetype skipForward(QByteArrayView bytes, qint64 &characters)
{
    qsizetype i = 0;
    // A block may be taken whole even when it uses up the count exactly: the bytes that still
    // belong to the last character are passed by the loop below, which stops only at the next
    // start.
    for (int starts; i + 8 <= bytes.size() && (starts = startsIn(bytes.data() + i)) <= characters; i += 8)
        characters -= starts;
    for (; i < bytes.size(); ++i) {
        if (!startsCharacter(bytes[i]))
            continue;
        // Tested before the count goes down, so that the last character keeps its continuation
        // bytes. For 61 C3 A9 62 and two characters, the answer is 3, not 2.
        if (characters == 0)
            return i;
        --characters;
    }
    return i;
}

// The bytes from the end that hold the last `characters` characters, back to the start of the first.
qsizetype skipBackward(QByteArrayView bytes, qint64 &characters)
{
    qsizetype i = bytes.size();
    // Strictly fewer, unlike in skipForward(): a block holding exactly the characters still wanted
    // may begin with the tail of an earlier character, so the last start has to be found byte by
    // byte.
    for (int starts; characters > 0 && i >= 8 && (starts = startsIn(bytes.data() + i - 8)) < characters; i -= 8)
        characters -= starts;
    while (characters > 0 && i > 0)
        if (startsCharacter(bytes[--i]))
            --characters;
    return bytes.size() - i;
}

} // namespace

EditorAccessible::EditorAccessible(Editor *editor)
    : QAccessibleWidget(editor, QAccessible::EditableText), controlText(editor)
{
    // The editor is the context of both connections, so they would outlast this object and call
    // into it; the destructor has to cut them.
    updates = QObject::connect(editor, &QsciScintillaBase::SCN_UPDATEUI, editor, [this] { updated(); });
    changes = QObject::connect(editor, &QsciScintillaBase::SCN_MODIFIED, editor,
                               [this](int position, int type, const char *, int length) {
                                   changeComing(position, type, length);
                               });
    // Starting from the present selection keeps the first update from announcing one that was
    // already there. caretOffset starts at -1, so the caret is told at that update in any case.
    announcedAnchor = controlText.send(Sci::SCI_GETANCHOR);
    announcedCaret = controlText.send(Sci::SCI_GETCURRENTPOS);
}

EditorAccessible::~EditorAccessible()
{
    QObject::disconnect(updates);
    QObject::disconnect(changes);
}

QsciScintillaBase *EditorAccessible::control() const
{
    // The constructor takes nothing but an Editor, which is what lets this cast and the one in
    // view() go without a check.
    return static_cast<QsciScintillaBase *>(widget());
}

TextView &EditorAccessible::view() const
{
    return static_cast<Editor *>(widget())->view();
}

QByteArrayView EditorAccessible::bytesAfter(qint64 position) const
{
    const qint64 gap = controlText.send(Sci::SCI_GETGAPPOSITION), length = controlText.send(Sci::SCI_GETLENGTH);
    // With the gap at 100 in a text of 250 bytes, position 40 gives the 60 bytes up to the gap,
    // and position 100 gives the remaining 150. Callers therefore loop until they have their
    // range, and must not keep a piece across a change of the text.
    const qint64 end = position < gap ? gap : length;
    if (end <= position)
        return {};
    // A range on one side of the gap is read in place.
    return QByteArrayView(reinterpret_cast<const char *>(controlText.send(Sci::SCI_GETRANGEPOINTER, static_cast<unsigned long>(position),
                                                              static_cast<long>(end - position))),
                          end - position);
}

QByteArrayView EditorAccessible::bytesBefore(qint64 position) const
{
    const qint64 gap = controlText.send(Sci::SCI_GETGAPPOSITION);
    // At the gap itself the piece reaches back to the start of the text, where bytesAfter() would
    // reach on to its end, so a walk in either direction crosses the gap without an empty piece.
    const qint64 start = position > gap ? gap : 0;
    if (position <= start)
        return {};
    return QByteArrayView(reinterpret_cast<const char *>(controlText.send(Sci::SCI_GETRANGEPOINTER, static_cast<unsigned long>(start),
                                                              static_cast<long>(position - start))),
                          position - start);
}

qint64 EditorAccessible::charactersIn(qint64 start, qint64 end) const
{
    qint64 count = 0;
    while (start < end) {
        const QByteArrayView bytes = bytesAfter(start);
        const QByteArrayView piece = bytes.first(std::min<qint64>(bytes.size(), end - start));
        if (piece.isEmpty())
            break;
        // Only starts are counted, so a range can be cut at any byte without counting a character
        // twice. The prefix :: picks the free function, which this member would otherwise hide.
        count += ::charactersIn(piece);
        start += piece.size();
    }
    return count;
}

int EditorAccessible::totalCharacters() const
{
    settle();
    // The count is made only when asked for, and kept until settle() marks it unknown again with
    // -1.
    if (characters < 0)
        characters = charactersIn(0, controlText.send(Sci::SCI_GETLENGTH));
    return int(characters);
}

int EditorAccessible::offsetOf(qint64 position) const
{
    settle();
    const qint64 length = controlText.send(Sci::SCI_GETLENGTH);
    position = std::clamp<qint64>(position, 0, length);
    // From the nearest place whose offset is known.
    qint64 from = 0, fromOffset = 0;
    // The distance from the start of the text is the position itself. With a known position of
    // 900, position 950 costs 50 bytes of counting instead of 950.
    if (std::abs(position - knownPosition) < position)
        from = knownPosition, fromOffset = knownOffset;
    // The end can serve only while the total is known; counting the total just to use it would
    // cost more than it saves.
    if (characters >= 0 && length - position < std::abs(position - from))
        from = length, fromOffset = characters;
    const qint64 offset = position >= from ? fromOffset + charactersIn(from, position)
                                           : fromOffset - charactersIn(position, from);
    // The answer becomes the new starting place, which makes a series of nearby questions cheap.
    // Both halves must be stored together, as a pair that does not match would falsify later
    // answers.
    knownPosition = position;
    knownOffset = offset;
    return int(offset);
}

qint64 EditorAccessible::positionOf(qint64 offset) const
{
    settle();
    const qint64 length = controlText.send(Sci::SCI_GETLENGTH);
    // Besides limiting the offset, totalCharacters() makes sure that `characters` is known, so the
    // end can be considered below without a test for -1.
    offset = std::clamp<qint64>(offset, 0, totalCharacters());
    qint64 position = 0, at = 0;
    if (std::abs(offset - knownOffset) < offset)
        position = knownPosition, at = knownOffset;
    if (characters - offset < std::abs(offset - at))
        position = length, at = characters;
    while (at < offset) {
        const QByteArrayView bytes = bytesAfter(position);
        if (bytes.isEmpty())
            break;
        // A piece may end at the gap before the offset is reached. skipForward() leaves in toGo
        // what is missing: if 30 of 50 characters were found, toGo is 20 and the next round goes
        // on from there.
        qint64 toGo = offset - at;
        position += skipForward(bytes, toGo);
        at = offset - toGo;
    }
    while (at > offset) {
        const QByteArrayView bytes = bytesBefore(position);
        if (bytes.isEmpty())
            break;
        qint64 toGo = at - offset;
        position -= skipBackward(bytes, toGo);
        at = offset + toGo;
    }
    knownPosition = position;
    // Stores the offset actually reached, not the one asked for, so that the pair still matches if
    // a loop ended early for want of bytes.
    knownOffset = at;
    return position;
}

void EditorAccessible::updated()
{
    // The insertion goes first, since the caret and selection told below may lie in text the
    // screen reader has not heard of yet.
    tellInsertion();
    const qint64 anchor = controlText.send(Sci::SCI_GETANCHOR);
    const qint64 caret = controlText.send(Sci::SCI_GETCURRENTPOS);
    if (anchor != announcedAnchor || caret != announcedCaret) {
        // A caret that moves with nothing selected before or after is no change of the selection.
        const bool changed = announcedAnchor != announcedCaret || anchor != caret;
        announcedAnchor = anchor;
        announcedCaret = caret;
        if (changed) {
            const qint64 start = std::min(anchor, caret), end = std::max(anchor, caret);
            const int startOffset = offsetOf(start), endOffset = offsetOf(end);
            QAccessibleTextSelectionEvent event(control(), startOffset, endOffset);
            event.setCursorPosition(caret == start ? startOffset : endOffset);
            QAccessible::updateAccessibility(&event);
        }
    }
    const int offset = offsetOf(caret);
    // Compared by offset and not by position, as the offset is what was told. An update that
    // leaves it unchanged, such as one for scrolling, sends no caret event.
    if (offset == caretOffset)
        return;
    caretOffset = offset;
    QAccessibleTextCursorEvent moved(control(), offset);
    QAccessible::updateAccessibility(&moved);
}

void EditorAccessible::startTurn()
{
    if (inTurn)
        return;
    // One timer serves the whole turn, however many changes it brings. Its context is the member
    // `turns`, so the timer's call is dropped if this object goes first.
    inTurn = true;
    // What the turn of the event loop left to tell is told at its end.
    QTimer::singleShot(0, &turns, [this] {
        // inTurn must still be set here: tell() calls startTurn() again, which would otherwise
        // schedule another timer. With runEnd at -1, which no position equals, the next insertion
        // begins a new run with a full page.
        tellInsertion();
        inTurn = false;
        runEnd = -1;
    });
}

void EditorAccessible::settle() const
{
    const qint64 length = controlText.send(Sci::SCI_GETLENGTH);
    // The control changes its whole document without notices when it takes a new one.
    if (knownPosition > length || (length == 0 && knownOffset != 0))
        knownPosition = knownOffset = 0;
    if (length == 0)
        characters = 0;
    // A waiting insertion is counted once, however often this runs. It must not run between
    // changeComing() storing the insertion and the control making it, or it would count text that
    // is not there yet.
    if (inserted.position < 0 || inserted.counted)
        return;
    inserted.counted = true;
    // The length was announced beforehand, so it is held to what the text now has: for position 90
    // and length 20 in a text of 100 bytes, 10 remain.
    inserted.length = std::clamp<qint64>(inserted.length, 0, length - std::min(length, inserted.position));
    // A pair behind the insertion has a stale offset and gives way to the start of the text. One
    // at or before it still holds, as nothing in front of it moved.
    if (knownPosition > inserted.position)
        knownPosition = knownOffset = 0;
    // For a piece that is not told, the total is only marked unknown. Counting each piece of a big
    // load here would read all the text even if nobody asks.
    if (!inserted.toBeTold)
        characters = -1;
    else if (characters >= 0)
        characters += charactersIn(inserted.position, inserted.position + inserted.length);
}

void EditorAccessible::tell(bool inserting, int offset, qint64 position, qint64 length)
{
    if (!QAccessible::isActive())
        return;
    startTurn();
    // Text that comes in pieces in one turn of the event loop, each right after the last (a file read
    // in), is one change: together they tell a page.
    if (!inserting || position != runEnd)
        toldOfRun = 0;
    // Pieces of one run share the page: after 1,000,000 characters told, the next piece may add
    // 48,576. A removal, or an insertion elsewhere, has the full 1,048,576.
    qint64 toTell = pageSize - toldOfRun;
    // The first characters of the change, as many as may still be told.
    QByteArray bytes;
    for (qint64 at = position; at < position + length && toTell > 0;) {
        QByteArrayView piece = bytesAfter(at);
        piece = piece.first(std::min<qint64>(piece.size(), position + length - at));
        if (piece.isEmpty())
            break;
        // skipForward() lowers toTell by what it took and stops where a character starts, so the
        // decoding below never meets half a character. Taking less than the piece means that the
        // page is full.
        const qsizetype taken = skipForward(piece, toTell);
        bytes += piece.first(taken);
        at += taken;
        if (taken < piece.size())
            break;
    }
    // runEnd covers the whole insertion, including what did not fit in the page, because the next
    // piece of the run starts behind all of it.
    if (inserting) {
        toldOfRun = pageSize - toTell;
        runEnd = position + length;
    }
    const QString said = QString::fromUtf8(bytes);
    if (said.isEmpty())
        return;
    if (inserting) {
        QAccessibleTextInsertEvent event(control(), offset, said);
        QAccessible::updateAccessibility(&event);
    } else {
        QAccessibleTextRemoveEvent event(control(), offset, said);
        QAccessible::updateAccessibility(&event);
    }
}

void EditorAccessible::tellInsertion()
{
    // Must come before the copy is taken: it counts the insertion in and corrects its length.
    settle();
    if (inserted.position < 0)
        return;
    // The insertion is cleared before anything is told, so a question or change that arrives while
    // the event is handled does not find it waiting and tell it twice.
    const Insertion done = inserted;
    inserted = Insertion();
    // An insertion that is not told still moves the end of the run, or the piece after it would
    // look like a new change and get a page of its own.
    if (done.toBeTold)
        tell(true, done.offset, done.position, done.length);
    else
        runEnd = done.position + done.length;
}

void EditorAccessible::changeComing(qint64 position, int type, qint64 length)
{
    const bool inserting = type & Sci::SC_MOD_BEFOREINSERT;
    if (!inserting && !(type & Sci::SC_MOD_BEFOREDELETE))
        return;
    // The insertion before this change is in the text now.
    tellInsertion();
    if (inserting && position == runEnd && toldOfRun >= pageSize) {
        // A further piece of a text coming in whose first page was told: nothing of it is told, and
        // its characters are counted only when a screen reader asks.
        inserted = Insertion{position, length, 0, false, false};
        startTurn();
        return;
    }
    // The place of the change keeps its offset across it: the next question is counted from there.
    const int offset = offsetOf(position);
    // The control is about to insert, so only the place and offset can be noted. Taking the offset
    // also left the known pair at this position, where the insertion cannot make it stale.
    if (inserting) {
        // What comes is not told before it is there: told before the next change or at the end of the turn.
        inserted = Insertion{position, length, offset, false, true};
        startTurn();
        return;
    }
    // A removal is told at once, while its bytes can still be read; after this notice they are
    // gone.
    tell(false, offset, position, length);
    if (characters < 0)
        return;
    // The length is still the one before the removal. Emptying the text needs no count, and
    // otherwise only the removed part is counted.
    if (position == 0 && length == controlText.send(Sci::SCI_GETLENGTH))
        characters = 0;
    else
        characters -= charactersIn(position, position + length);
}

QAccessible::State EditorAccessible::state() const
{
    QAccessible::State st = QAccessibleWidget::state();
    st.selectableText = true;
    st.multiLine = true;
    if (controlText.send(Sci::SCI_GETREADONLY))
        st.readOnly = true;
    else
        st.editable = true;
    return st;
}

void *EditorAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The casts are needed because each interface is a separate base with its own address, and a
    // void pointer cannot be adjusted afterwards.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

void EditorAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    // One selection at most is reported, under index 0; for another index, or with nothing
    // selected, both offsets stay 0.
    if (selectionIndex != 0 || controlText.send(Sci::SCI_GETSELECTIONEMPTY))
        return;
    *startOffset = offsetOf(controlText.send(Sci::SCI_GETSELECTIONSTART));
    *endOffset = offsetOf(controlText.send(Sci::SCI_GETSELECTIONEND));
}

int EditorAccessible::selectionCount() const
{
    return controlText.send(Sci::SCI_GETSELECTIONEMPTY) ? 0 : 1;
}

void EditorAccessible::addSelection(int startOffset, int endOffset)
{
    // There is one selection to set, so adding one replaces what was selected.
    setSelection(0, startOffset, endOffset);
}

void EditorAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex != 0)
        return;
    view().markSelection(0, 0);
}

void EditorAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    view().markSelection(positionOf(startOffset), positionOf(endOffset));
}

int EditorAccessible::cursorPosition() const
{
    // Answers with the offset last told by updated(), so it agrees with the latest caret event and
    // counts nothing.
    return caretOffset;
}

void EditorAccessible::setCursorPosition(int position)
{
    const qint64 pos = positionOf(position);
    view().select(pos, pos);
}

QString EditorAccessible::textRange(qint64 start, qint64 end) const
{
    // The bytes are joined before they are decoded, so a character divided between two pieces
    // still comes out whole.
    QByteArray utf8;
    while (start < end) {
        const QByteArrayView bytes = bytesAfter(start);
        const QByteArrayView piece = bytes.first(std::min<qint64>(bytes.size(), end - start));
        if (piece.isEmpty())
            break;
        utf8 += piece;
        start += piece.size();
    }
    return QString::fromUtf8(utf8);
}

QString EditorAccessible::text(int startOffset, int endOffset) const
{
    const qint64 count = totalCharacters();
    // The start is limited first, which keeps the bounds for the end in order. With 3,000,000
    // characters, (0, -1) gives 0 to 1,048,576, while (500, 200) gives an empty text.
    const qint64 start = std::clamp<qint64>(startOffset, 0, count);
    // -1 asks for all that follows: a page of it.
    const qint64 end = std::clamp<qint64>(endOffset < 0 ? count : endOffset, start, std::min(count, start + pageSize));
    return textRange(positionOf(start), positionOf(end));
}

QString EditorAccessible::pageAround(qint64 around, qint64 start, qint64 end, int *startOffset, int *endOffset) const
{
    qint64 first = offsetOf(start), last = offsetOf(end);
    // For a stretch from 100 to 3,000,000 and around 2,000,000, one whole page is skipped, giving
    // 1,048,676 to 2,097,252. Holding around to last - 1 matters when the stretch is an exact
    // number of pages: its end would otherwise select an empty page.
    if (last - first > pageSize) {
        // The pages of a long stretch are counted from its start, so that one follows another.
        first += (std::clamp(around, first, last - 1) - first) / pageSize * pageSize;
        last = std::min(last, first + pageSize);
        start = positionOf(first);
        end = positionOf(last);
    }
    *startOffset = int(first);
    *endOffset = int(last);
    return textRange(start, end);
}

int EditorAccessible::characterCount() const
{
    return totalCharacters();
}

qint64 EditorAccessible::validPosition(int offset) const
{
    const int count = characterCount();
    if (offset == -1)
        offset = count;
    // Unlike positionOf(), which limits an offset to the text, this refuses one outside it. The
    // offset just behind the last character is accepted, but an empty text has no valid offset,
    // not even 0.
    if (count == 0 || offset < 0 || offset > count)
        return -1;
    return positionOf(offset);
}

bool EditorAccessible::boundaries(qint64 position, QAccessible::TextBoundaryType type, qint64 *start, qint64 *end) const
{
    const auto pos = static_cast<unsigned long>(position);
    switch (type) {
    case QAccessible::CharBoundary:
        *start = position;
        *end = controlText.send(Sci::SCI_POSITIONAFTER, pos);
        return true;
    case QAccessible::WordBoundary:
        if (const std::optional<WordBounds::Span> word = WordBounds::spoken(controlText, position)) {
            *start = word->start;
            *end = word->end;
            return true;
        }
        return false;
    // A line includes its line break: in "ab\ncd", position 4 gives 3 to 5 and position 1 gives 0
    // to 3.
    case QAccessible::LineBoundary: {
        const long line = controlText.send(Sci::SCI_LINEFROMPOSITION, pos);
        *start = controlText.send(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
        *end = controlText.send(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line + 1));
        // After the last line break.
        return *start != *end;
    }
    case QAccessible::NoBoundary:
        *start = 0;
        *end = controlText.send(Sci::SCI_GETTEXTLENGTH);
        return true;
    // These units are not offered; the callers then return an empty text with both offsets at -1.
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
    // The first call finds the unit at the offset, the second the one holding the byte before it,
    // overwriting start and end. For lines of "ab\ncd", offset 4 gives 3 to 5 and then 0 to 3. The
    // order of the tests matters, as start - 1 is a position only once start is known not to be 0.
    if (position < 0 || !boundaries(position, boundaryType, &start, &end) || start == 0 ||
        !boundaries(start - 1, boundaryType, &start, &end))
        return {};
    // Of a long stretch, its last page.
    return pageAround(offsetOf(end) - 1, start, end, startOffset, endOffset);
}

QString EditorAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                                          int *endOffset) const
{
    *startOffset = *endOffset = -1;
    const qint64 position = validPosition(offset);
    qint64 start = 0, end = 0;
    // The end of one unit is where the next is looked up, so a unit that reaches the end of the
    // text has none after it.
    if (position < 0 || !boundaries(position, boundaryType, &start, &end) || end >= controlText.send(Sci::SCI_GETTEXTLENGTH) ||
        !boundaries(end, boundaryType, &start, &end))
        return {};
    // Of a long stretch, its first page.
    return pageAround(offsetOf(start), start, end, startOffset, endOffset);
}

QString EditorAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                                       int *endOffset) const
{
    *startOffset = *endOffset = -1;
    const qint64 position = validPosition(offset);
    qint64 start = 0, end = 0;
    if (position < 0 || !boundaries(position, boundaryType, &start, &end))
        return {};
    // Here a negative offset can only be -1, as validPosition() refused the others; pageAround()
    // needs the real offset to choose the page.
    return pageAround(offset < 0 ? totalCharacters() : offset, start, end, startOffset, endOffset);
}

QFont EditorAccessible::fontOf(int style) const
{
    char family[64] = {};
    const long length = control()->SendScintilla(Sci::SCI_STYLEGETFONT, static_cast<unsigned long>(style), family);
    return QFont(QString::fromUtf8(family, int(std::clamp<long>(length, 0, 63))),
                 int(controlText.send(Sci::SCI_STYLEGETSIZE, static_cast<unsigned long>(style))),
                 int(controlText.send(Sci::SCI_STYLEGETWEIGHT, static_cast<unsigned long>(style))),
                 controlText.send(Sci::SCI_STYLEGETITALIC, static_cast<unsigned long>(style)) != 0);
}

QRect EditorAccessible::characterRect(int offset) const
{
    const qint64 position = positionOf(offset);
    // Where the character is drawn, from whichever draws it: the control would lay out a long line
    // for its answer.
    const QPoint at = view().pointOf(position);
    const QFontMetrics metrics(fontOf(int(controlText.send(Sci::SCI_GETSTYLEAT, static_cast<unsigned long>(position)))));
    // The width is that of the one character in its style's font. At the end of the text there is
    // no character, and the rectangle has no width.
    QRect rect(at, QSize(metrics.horizontalAdvance(text(offset, offset + 1)), metrics.height()));
    rect.moveTo(control()->viewport()->mapToGlobal(rect.topLeft()));
    return ScreenPixels::fromQt(control(), rect);
}

QRect EditorAccessible::rect() const
{
    return ScreenPixels::fromQt(control(), QAccessibleWidget::rect());
}

int EditorAccessible::offsetAtPoint(const QPoint &point) const
{
    // The reverse of characterRect(): from screen pixels to Qt's coordinates first, and only then
    // into the viewport.
    const QPoint at = control()->viewport()->mapFromGlobal(ScreenPixels::toQt(control(), point));
    const qint64 position = view().positionAt(at);
    return position >= 0 ? offsetOf(position) : -1;
}

void EditorAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    const qint64 start = positionOf(startIndex), end = positionOf(endIndex);
    view().showRange(start, end);
}

QString EditorAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    const qint64 position = positionOf(offset);
    const long style = controlText.send(Sci::SCI_GETSTYLEAT, static_cast<unsigned long>(position));
    // The run of text in this style around the offset, within the page that holds it: a text without
    // styles is one run.
    const int lowest = offset / pageSize * pageSize, highest = lowest + pageSize;
    // Position and offset move together, one character a step. The limits are fixed pages, so
    // offset 1,500,000 stays within 1,048,576 and 2,097,152, and the two loops together take no
    // more than a page of steps.
    qint64 start = position;
    int startText = offset;
    while (start > 0 && startText > lowest) {
        const qint64 before = controlText.send(Sci::SCI_POSITIONBEFORE, static_cast<unsigned long>(start));
        if (controlText.send(Sci::SCI_GETSTYLEAT, static_cast<unsigned long>(before)) != style)
            break;
        start = before;
        --startText;
    }
    *startOffset = startText;
    qint64 end = controlText.send(Sci::SCI_POSITIONAFTER, static_cast<unsigned long>(position));
    int endText = offset + 1;
    const qint64 last = controlText.send(Sci::SCI_GETTEXTLENGTH);
    while (end < last && endText < highest && controlText.send(Sci::SCI_GETSTYLEAT, static_cast<unsigned long>(end)) == style) {
        end = controlText.send(Sci::SCI_POSITIONAFTER, static_cast<unsigned long>(end));
        ++endText;
    }
    *endOffset = endText;

    const auto rgb = [](long bgr) {
        const QColor colour = ControlText::colourOf(bgr);
        return QStringLiteral("rgb(%1,%2,%3)").arg(colour.red()).arg(colour.green()).arg(colour.blue());
    };
    const auto styleSends = static_cast<unsigned long>(style);
    const QFont font = fontOf(int(style));
    QString family = font.family();
    // The backslash has to come first. A family "A,B" becomes "A\,B"; were the backslash handled
    // last, it would double the one just added.
    for (const char *special : {"\\", ":", ",", "=", ";", "\""})
        family.replace(QLatin1String(special), QLatin1String("\\") + QLatin1String(special));
    QString attrs;
    // Writes name:value; and escapes nothing, so a value such as the family must be escaped before
    // it is passed.
    const auto add = [&attrs](const char *name, const QString &value) {
        attrs += QLatin1String(name) + u':' + value + u';';
    };
    add("background-color", rgb(controlText.send(Sci::SCI_STYLEGETBACK, styleSends)));
    add("color", rgb(controlText.send(Sci::SCI_STYLEGETFORE, styleSends)));
    // The name the control's own object gives this attribute.
    add("font-familly", u'"' + family + u'"');
    add("font-size", QStringLiteral("%1pt").arg(font.pointSize()));
    add("font-style", QLatin1String(font.style() == QFont::StyleItalic    ? "italic"
                                    : font.style() == QFont::StyleOblique ? "oblique"
                                                                          : "normal"));
    add("font-weight", QLatin1String(font.weight() > QFont::Normal ? "bold" : "normal"));
    if (controlText.send(Sci::SCI_STYLEGETUNDERLINE, styleSends))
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
    // positionOf() limits the offset, so one beyond the end appends. The selection is not used for
    // this, unlike in replaceText().
    control()->SendScintilla(Sci::SCI_INSERTTEXT, static_cast<unsigned long>(positionOf(offset)), utf8.constData());
}

void EditorAccessible::replaceText(int startOffset, int endOffset, const QString &text)
{
    // The range must be selected first, because replaceSelection() works on the selection; the one
    // the user had is given up. deleteText() takes the same path with an empty text.
    addSelection(startOffset, endOffset);
    const QByteArray utf8 = text.toUtf8();
    view().replaceSelection(utf8);
}
