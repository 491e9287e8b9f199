#include "helpers/FileBrowser.h"

#include "common/ErrorBox.h"
#include "helpers/ComboBoxAccessible.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListWidget>
#include <QStorageInfo>
#include <QStyledItemDelegate>

namespace {

const int pathRole = Qt::UserRole;
// How deep a folder stands in the path; the entry's text is its bare name, so that type-ahead finds it
// and a screen reader reads only the name.
const int depthRole = Qt::UserRole + 1;

// "*.*" is every file, one whose name has no dot too: it is the mask of "All files".
QStringList nameFilters(const QString &mask)
{
    QStringList filters;
    for (const QString &pattern : mask.split(u';', Qt::SkipEmptyParts))
        filters << (pattern.trimmed() == QLatin1String("*.*") ? QStringLiteral("*") : pattern.trimmed());
    return filters;
}

// Opens the folder under the cursor on Enter, as a double-click does.
class EnterOpens : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            auto *list = static_cast<QListWidget *>(watched);
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && list->currentItem()) {
                emit list->itemActivated(list->currentItem());
                return true;
            }
        }
        return false;
    }
};

// Down with nothing selected selects the first entry: the list's current entry, which it takes when it
// gets the focus, is not selected then, and Down would go on from it to the second.
class DownSelectsFirst : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            auto *list = static_cast<QListWidget *>(watched);
            if (key->key() == Qt::Key_Down && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
                list->count() > 0 && list->selectedItems().isEmpty()) {
                list->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
                return true;
            }
        }
        return false;
    }
};

// Draws each folder indented by its depth.
class IndentedFolders : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem indented = option;
        indented.rect.setLeft(option.rect.left() + indent(option, index));
        QStyledItemDelegate::paint(painter, indented, index);
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return QStyledItemDelegate::sizeHint(option, index) + QSize(indent(option, index), 0);
    }

private:
    static int indent(const QStyleOptionViewItem &option, const QModelIndex &index)
    {
        return index.data(depthRole).toInt() * option.fontMetrics.averageCharWidth() * 2;
    }
};

} // namespace

FileBrowser::FileBrowser(QWidget *owner, const QString &filter, const QString &folder)
    : QObject(owner), owner(owner)
{
    setObjectName(QStringLiteral("fileBrowser"));
    drives = new QComboBox(owner);
    drives->setObjectName(QStringLiteral("DriveComboBox1"));
    // A long mount path must not widen the window: the box keeps its width and the list drops down wider.
    drives->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    folders = new QListWidget(owner);
    folders->setObjectName(QStringLiteral("DirectoryListBox1"));
    folders->installEventFilter(new EnterOpens(folders));
    folders->setItemDelegate(new IndentedFolders(folders));
    files = new QListWidget(owner);
    files->setObjectName(QStringLiteral("FileListBox1"));
    files->setSelectionMode(QAbstractItemView::SingleSelection);
    // The lists keep the size the window gives them; their contents scroll.
    for (QListWidget *list : {folders, files}) {
        list->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        list->installEventFilter(new DownSelectsFirst(list));
    }
    filters = new QComboBox(owner);
    filters->setObjectName(QStringLiteral("FilterComboBox1"));
    ComboBoxAccessible::install();
    drives->setAccessibleName(QStringLiteral("Drives"));
    folders->setAccessibleName(QStringLiteral("Folders"));
    files->setAccessibleName(QStringLiteral("Files"));
    filters->setAccessibleName(QStringLiteral("Filter"));
    // The list that drops down is a list of its own to a screen reader.
    for (QComboBox *box : {drives, filters})
        box->view()->setAccessibleName(box->accessibleName());

    const QStringList parts = filter.split(u'|');
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        filters->addItem(parts[i]);
        patterns << parts[i + 1];
    }
    fileMask = patterns.value(0, QStringLiteral("*.*"));
    current = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    owner->installEventFilter(this);

    connect(drives, &QComboBox::activated, this, [this](int index) {
        guarded([&] { setFolder(drives->itemData(index, pathRole).toString()); });
    });
    connect(folders, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        guarded([&] { setFolder(item->data(pathRole).toString()); });
    });
    connect(filters, &QComboBox::activated, this, [this](int index) { setMask(patterns.value(index)); });
    connect(files, &QListWidget::itemDoubleClicked, this, [this] { emit fileDoubleClicked(); });
}

void FileBrowser::setFolder(const QString &path)
{
    const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QFileInfo info(target);
    if (!info.isDir() || !info.isReadable() || !info.isExecutable())
        throw KavelError(QStringLiteral("Cannot read folder %1").arg(target));
    current = target;
    fill();
}

bool FileBrowser::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == owner && event->type() == QEvent::Show)
        fill();
    return false;
}

void FileBrowser::fill()
{
    // Read once: later showings keep what the controls hold.
    owner->removeEventFilter(this);
    fillDrives();
    fillFolders();
    fillFiles();
}

void FileBrowser::setMask(const QString &mask)
{
    fileMask = mask;
    fillFiles();
}

QString FileBrowser::selectedPath() const
{
    const QList<QListWidgetItem *> selected = files->selectedItems();
    if (selected.isEmpty())
        return QString();
    return current + (current.endsWith(u'/') ? QString() : QStringLiteral("/")) + selected.first()->text();
}

void FileBrowser::fillDrives()
{
    QStringList roots;
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes())
        if (volume.isValid() && volume.isReady())
            roots << QDir::cleanPath(volume.rootPath());
    roots.removeDuplicates();
    roots.sort();
    // The drive of the current folder: the deepest root that holds it.
    QString holding = QStringLiteral("/");
    for (const QString &root : roots)
        if ((current == root || current.startsWith(root.endsWith(u'/') ? root : root + u'/')) &&
            root.size() > holding.size())
            holding = root;
    if (!roots.contains(holding))
        roots.prepend(holding);
    drives->clear();
    for (const QString &root : roots)
        drives->addItem(root, root);
    drives->setCurrentIndex(roots.indexOf(holding));
}

void FileBrowser::fillFolders()
{
    folders->clear();
    auto add = [this](const QString &name, const QString &path, int depth) {
        auto *item = new QListWidgetItem(name, folders);
        item->setData(pathRole, path);
        item->setData(depthRole, depth);
    };
    // The path down to the current folder, each step one deeper, then the current folder's subfolders.
    QStringList steps;
    for (QDir dir(current);; ) {
        steps.prepend(dir.absolutePath());
        if (!dir.cdUp())
            break;
    }
    int depth = 0;
    for (const QString &step : steps)
        add(step == QLatin1String("/") ? step : QFileInfo(step).fileName(), step, depth++);
    folders->setCurrentRow(folders->count() - 1);
    const QStringList subfolders = QDir(current).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString &sub : subfolders)
        add(sub, QDir(current).filePath(sub), depth);
}

void FileBrowser::fillFiles()
{
    files->clear();
    files->addItems(QDir(current).entryList(nameFilters(fileMask), QDir::Files, QDir::Name | QDir::IgnoreCase));
}
