#include "helpers/FileBrowser.h"

#include "app/ErrorBox.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListWidget>
#include <QStorageInfo>

namespace {

const int pathRole = Qt::UserRole;

// "*.*" is every file, as it always was, also names without a dot.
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

} // namespace

FileBrowser::FileBrowser(QWidget *owner, const QString &filter, const QString &folder) : QObject(owner)
{
    DriveComboBox1 = new QComboBox(owner);
    DriveComboBox1->setObjectName(QStringLiteral("DriveComboBox1"));
    DirectoryListBox1 = new QListWidget(owner);
    DirectoryListBox1->setObjectName(QStringLiteral("DirectoryListBox1"));
    DirectoryListBox1->installEventFilter(new EnterOpens(DirectoryListBox1));
    FileListBox1 = new QListWidget(owner);
    FileListBox1->setObjectName(QStringLiteral("FileListBox1"));
    FileListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    FilterComboBox1 = new QComboBox(owner);
    FilterComboBox1->setObjectName(QStringLiteral("FilterComboBox1"));

    const QStringList parts = filter.split(u'|');
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        FilterComboBox1->addItem(parts[i]);
        patterns << parts[i + 1];
    }
    fileMask = patterns.value(0, QStringLiteral("*.*"));
    current = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    fillDrives();
    fillFolders();
    fillFiles();

    connect(DriveComboBox1, &QComboBox::activated, this, [this](int index) {
        guarded([&] { setFolder(DriveComboBox1->itemData(index, pathRole).toString()); });
    });
    connect(DirectoryListBox1, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        guarded([&] { setFolder(item->data(pathRole).toString()); });
    });
    connect(FilterComboBox1, &QComboBox::activated, this, [this](int index) { setMask(patterns.value(index)); });
    connect(FileListBox1, &QListWidget::itemDoubleClicked, this, [this] { emit fileDoubleClicked(); });
}

void FileBrowser::setFolder(const QString &path)
{
    const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QFileInfo info(target);
    if (!info.isDir() || !info.isReadable() || !info.isExecutable())
        throw KavelError(QStringLiteral("Cannot read folder %1").arg(target));
    current = target;
    fillDrives();
    fillFolders();
    fillFiles();
}

void FileBrowser::setMask(const QString &mask)
{
    fileMask = mask;
    fillFiles();
}

QString FileBrowser::FileName() const
{
    const QList<QListWidgetItem *> selected = FileListBox1->selectedItems();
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
    DriveComboBox1->clear();
    for (const QString &root : roots)
        DriveComboBox1->addItem(root, root);
    DriveComboBox1->setCurrentIndex(roots.indexOf(holding));
}

void FileBrowser::fillFolders()
{
    DirectoryListBox1->clear();
    // The path down to the current folder, each step indented one further.
    QStringList steps;
    for (QDir dir(current);; ) {
        steps.prepend(dir.absolutePath());
        if (!dir.cdUp())
            break;
    }
    int depth = 0;
    for (const QString &step : steps) {
        const QString name = step == QLatin1String("/") ? step : QFileInfo(step).fileName();
        auto *item = new QListWidgetItem(QString(depth++ * 2, u' ') + name, DirectoryListBox1);
        item->setData(pathRole, step);
    }
    DirectoryListBox1->setCurrentRow(DirectoryListBox1->count() - 1);
    const QStringList subfolders = QDir(current).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString &sub : subfolders) {
        auto *item = new QListWidgetItem(QString(depth * 2, u' ') + sub, DirectoryListBox1);
        item->setData(pathRole, QDir(current).filePath(sub));
    }
}

void FileBrowser::fillFiles()
{
    FileListBox1->clear();
    const QStringList files = QDir(current).entryList(nameFilters(fileMask), QDir::Files, QDir::Name | QDir::IgnoreCase);
    FileListBox1->addItems(files);
}
