#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QComboBox;
class QListWidget;
class QWidget;

// The four linked controls of the Image and Link Helpers: the drives (the roots of the mounted file
// systems), the folders (the path down to the current one, then its subfolders), the files matching
// the mask, and the filter that sets the mask. A screen reader knows each by what it lists.
class FileBrowser : public QObject
{
    Q_OBJECT

public:
    // Starts in the given folder, which it reads when the owner is first shown (what was made there
    // meanwhile is listed) or when it is moved to a folder; filter is pairs of description and pattern
    // joined by bars.
    FileBrowser(QWidget *owner, const QString &filter, const QString &folder);

    // The controls, for the owner to lay out.
    QComboBox *driveBox() const { return drives; }
    QListWidget *folderList() const { return folders; }
    QListWidget *fileList() const { return files; }
    QComboBox *filterBox() const { return filters; }

    QString folder() const { return current; }
    // Moves to the folder; one that cannot be read is reported and nothing changes.
    void setFolder(const QString &path);
    // The selected file's full path, or empty when none is selected.
    QString selectedPath() const;

signals:
    void fileDoubleClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fill();
    void setMask(const QString &mask);
    void fillDrives();
    void fillFolders();
    void fillFiles();

    QComboBox *drives;
    QListWidget *folders;
    QListWidget *files;
    QComboBox *filters;
    QString current;
    QString fileMask;
    QStringList patterns;
    QWidget *owner;
};
