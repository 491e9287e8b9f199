/*
 * Stands in for Qt's accessible object of a named, non-editable combo box, giving a screen reader
 * the current entry as value and as read-only text. install() registers a factory, and Qt then
 * makes one of these objects when a matching box is asked about. Queries read the box afresh; the
 * one remembered piece of content is the entry last announced, which currentChanged() compares and
 * replaces. The word and character queries all go through stretch(), and positions pass through
 * ScreenPixels on their way in and out.
 */
#include "helpers/ComboBoxAccessible.h"

#include "editor/ScreenPixels.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetrics>
#include <QItemSelectionModel>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <utility>

namespace {

// Qt tries a factory with the object's class name and then with those of its base classes, so a
// subclass of QComboBox gets here too. Returning null leaves the box to Qt's own object.
QAccessibleInterface *namedComboBox(const QString &className, QObject *object)
{
    if (className == QLatin1String("QComboBox")) {
        auto *box = static_cast<QComboBox *>(object);
        if (!box->accessibleName().isEmpty() && !box->isEditable())
            return new ComboBoxAccessible(box);
    }
    return nullptr;
}

} // namespace

// The queued call captures the box alone and has it as context, so it still works if this object
// goes first and is dropped if the box does.
ComboBoxAccessible::ComboBoxAccessible(QComboBox *box) : QAccessibleWidget(box, QAccessible::ComboBox)
{
    // The context is the box, but the lambda uses this object, which may be destroyed earlier; the
    // connection is kept so that the destructor can cut it.
    changes = QObject::connect(box, &QComboBox::currentIndexChanged, box, [this] { currentChanged(); });
    told = box->currentText();
    // Not while Qt makes this object: the list's selection is told of, which asks for this box's object.
    QMetaObject::invokeMethod(box, [box] { selectCurrent(box); }, Qt::QueuedConnection);
}

ComboBoxAccessible::~ComboBoxAccessible()
{
    QObject::disconnect(changes);
}

void ComboBoxAccessible::install()
{
    // One registration serves the whole process, however many browsers ask for it.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(namedComboBox);
}

QComboBox *ComboBoxAccessible::box() const
{
    return static_cast<QComboBox *>(widget());
}

void ComboBoxAccessible::selectCurrent(QComboBox *combo)
{
    // The box's list keeps its own selection, which follows the current entry only while it is shown.
    QItemSelectionModel *selection = combo->view()->selectionModel();
    // With no current entry the index is -1, which gives an invalid model index, and the selection
    // is left as it was.
    const QModelIndex current = combo->model()->index(combo->currentIndex(), combo->modelColumn(), combo->rootModelIndex());
    // Selecting an entry that is selected already would gain nothing, so it is skipped;
    // ClearAndSelect keeps the list to one selected item.
    if (selection && current.isValid() && !selection->isSelected(current))
        selection->select(current, QItemSelectionModel::ClearAndSelect);
}

void ComboBoxAccessible::currentChanged()
{
    QComboBox *combo = box();
    selectCurrent(combo);
    const QString now = combo->currentText();
    // Two entries may share a text: the list's selection has then moved, but there is no change of
    // text to announce.
    if (now == told)
        return;
    // The text changed as a whole: what was there goes, the new entry comes.
    const QString was = std::exchange(told, now);
    // An empty text gets no event. Going from "Red" to "Green" sends a removal of three characters
    // at 0, then an insertion of five at 0.
    if (!was.isEmpty()) {
        QAccessibleTextRemoveEvent removed(combo, 0, was);
        QAccessible::updateAccessibility(&removed);
    }
    if (!now.isEmpty()) {
        QAccessibleTextInsertEvent inserted(combo, 0, now);
        QAccessible::updateAccessibility(&inserted);
    }
}

QString ComboBoxAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Name)
        return box()->accessibleName();
    if (t == QAccessible::Value)
        return box()->currentText();
    return QAccessibleWidget::text(t);
}

QRect ComboBoxAccessible::rect() const
{
    return ScreenPixels::fromQt(box(), QAccessibleWidget::rect());
}

QAccessible::State ComboBoxAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.expandable = true;
    state.expanded = box()->view()->isVisible();
    state.readOnly = true;
    return state;
}

void *ComboBoxAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The cast matters: the text interface is a second base class, at another address than this
    // object, and the caller receives a bare void pointer.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

// The one child is the list that drops down.
int ComboBoxAccessible::childCount() const
{
    return 1;
}

QAccessibleInterface *ComboBoxAccessible::child(int index) const
{
    return index == 0 ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
}

int ComboBoxAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    return child && child->object() == box()->view() ? 0 : -1;
}

QStringList ComboBoxAccessible::actionNames() const
{
    return QAccessibleWidget::actionNames() << showMenuAction() << pressAction();
}

void ComboBoxAccessible::doAction(const QString &actionName)
{
    if (actionName == showMenuAction() || actionName == pressAction()) {
        // Both actions toggle the list, so the same action that opens it closes it again.
        if (box()->view()->isVisible())
            box()->hidePopup();
        else
            box()->showPopup();
        return;
    }
    QAccessibleWidget::doAction(actionName);
}

void ComboBoxAccessible::selection(int, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
}

int ComboBoxAccessible::selectionCount() const
{
    return 0;
}

void ComboBoxAccessible::addSelection(int, int) {}

void ComboBoxAccessible::removeSelection(int) {}

void ComboBoxAccessible::setSelection(int, int, int) {}

int ComboBoxAccessible::cursorPosition() const
{
    return 0;
}

void ComboBoxAccessible::setCursorPosition(int) {}

QString ComboBoxAccessible::text(int startOffset, int endOffset) const
{
    const QString entry = box()->currentText();
    // The start is clamped first because it is the lower bound for the end. For "Green", (1, -1)
    // gives "reen", and (4, 2) gives an empty text since the end is raised to 4.
    const int start = std::clamp(startOffset, 0, int(entry.size()));
    const int end = std::clamp(endOffset < 0 ? int(entry.size()) : endOffset, start, int(entry.size()));
    return entry.mid(start, end - start);
}

int ComboBoxAccessible::characterCount() const
{
    return int(box()->currentText().size());
}

bool ComboBoxAccessible::stretch(int offset, QAccessible::TextBoundaryType type, int *start, int *end) const
{
    const QString entry = box()->currentText();
    // An empty entry fails here for every offset.
    if (offset < 0 || offset >= entry.size())
        return false;
    QTextBoundaryFinder::BoundaryType finderType;
    switch (type) {
    case QAccessible::CharBoundary:
        finderType = QTextBoundaryFinder::Grapheme;
        break;
    case QAccessible::WordBoundary:
        finderType = QTextBoundaryFinder::Word;
        break;
    default:
        // An entry is one line, one sentence, one paragraph.
        *start = 0;
        *end = int(entry.size());
        return true;
    }
    QTextBoundaryFinder finder(finderType, entry);
    // The search backwards looks strictly before its position, so it starts one further on;
    // otherwise an offset at the start of a word would find the stretch before it. In "Red car",
    // word offset 4 searches back from 5 to 4 and forward from 4 to 7, giving "car".
    finder.setPosition(offset + 1);
    *start = int(std::max<qsizetype>(finder.toPreviousBoundary(), 0));
    finder.setPosition(offset);
    *end = int(finder.toNextBoundary());
    if (*end < 0)
        *end = int(entry.size());
    return *start < *end;
}

QString ComboBoxAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                                         int *endOffset) const
{
    *startOffset = *endOffset = -1;
    // A failing stretch() may have written the offsets already, so they are set back to -1.
    if (!stretch(offset, boundaryType, startOffset, endOffset)) {
        *startOffset = *endOffset = -1;
        return {};
    }
    return text(*startOffset, *endOffset);
}

QString ComboBoxAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                                             int *endOffset) const
{
    int start = offset, end = offset;
    // An offset just past the end has no stretch, so the step back lands on the last character: in
    // "Red car", word offset 7 gives "car". Offset 5 lies in the stretch from 4, so position 3 is
    // looked up, which is the space. In the first stretch the lookup is at -1 and yields nothing.
    if (offset < characterCount() && !stretch(offset, boundaryType, &start, &end))
        start = offset;
    return textAtOffset(start - 1, boundaryType, startOffset, endOffset);
}

QString ComboBoxAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                                            int *endOffset) const
{
    int start = offset, end = offset;
    // The end of a stretch is exclusive, hence already the first offset of the next one. After the
    // last stretch it equals the length, and textAtOffset() returns an empty text with offsets of
    // -1.
    if (!stretch(offset, boundaryType, &start, &end))
        end = offset;
    return textAtOffset(end, boundaryType, startOffset, endOffset);
}

QRect ComboBoxAccessible::textArea() const
{
    QStyleOptionComboBox option;
    // The rectangle comes out in the box's own coordinates; characterRect() and offsetAtPoint() do
    // the mapping to and from the screen.
    option.initFrom(box());
    option.editable = false;
    option.currentText = box()->currentText();
    return box()->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box());
}

QRect ComboBoxAccessible::characterRect(int offset) const
{
    const QString entry = box()->currentText();
    if (offset < 0 || offset >= entry.size())
        return {};
    const QFontMetrics metrics(box()->font());
    const QRect area = textArea();
    // Measuring the whole text before the character, rather than adding up single widths, takes
    // kerning into account.
    const int x = area.left() + metrics.horizontalAdvance(entry.left(offset));
    QRect rect(x, area.center().y() - metrics.height() / 2, metrics.horizontalAdvance(entry.mid(offset, 1)), metrics.height());
    rect.moveTo(box()->mapToGlobal(rect.topLeft()));
    return ScreenPixels::fromQt(box(), rect);
}

int ComboBoxAccessible::offsetAtPoint(const QPoint &point) const
{
    // The reverse of the order in characterRect(): screen pixels to Qt's coordinates first, then
    // into the box.
    const QPoint at = box()->mapFromGlobal(ScreenPixels::toQt(box(), point));
    const QRect area = textArea();
    if (!area.contains(at))
        return -1;
    const QString entry = box()->currentText();
    const QFontMetrics metrics(box()->font());
    // The first character whose right edge lies beyond the point is the one hit. With right edges
    // 10, 18 and 25 from the left of the area, a point at 12 gives offset 1, and one at 30 gives
    // -1.
    for (int offset = 0; offset < entry.size(); ++offset)
        if (at.x() < area.left() + metrics.horizontalAdvance(entry.left(offset + 1)))
            return offset;
    return -1;
}

void ComboBoxAccessible::scrollToSubstring(int, int) {}

// An offset outside the entry gets -1 for both ends, as any offset does when the entry is empty.
QString ComboBoxAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    // One run without attributes of its own.
    *startOffset = offset < 0 || offset >= characterCount() ? -1 : 0;
    *endOffset = *startOffset < 0 ? -1 : characterCount();
    return {};
}
