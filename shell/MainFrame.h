#pragma once

#include <QFileIconProvider>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QMainWindow>

#include <memory>

class DocumentActions;
class DocumentWindow;
class HelperWindow;
class OwnSaves;
class QAction;
class QFileDialog;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QPrinter;
class QToolButton;
class RecoveryWriter;

// The main frame: menus, the toolbar of six buttons, the document area and the file dialogs. It makes
// the documents and listens to them; they never name it.
class MainFrame : public QMainWindow
{
    Q_OBJECT

public:
    // The windows the toolbar and the About menu bring up.
    struct Helpers
    {
        HelperWindow *about = nullptr;
        HelperWindow *frameHelper = nullptr;
        HelperWindow *imageHelper = nullptr;
        HelperWindow *linkHelper = nullptr;
        HelperWindow *textHelper = nullptr;
        HelperWindow *colourChart = nullptr;
    };

    // The documents it makes share the program's record of its own saves.
    explicit MainFrame(OwnSaves &ownSaves, QWidget *parent = nullptr);
    ~MainFrame() override;

    void setHelpers(const Helpers &helpers);
    // Documents made from now on keep copies of their unsaved text with the writer.
    void setCopyWriter(RecoveryWriter *writer) { copyWriter = writer; }

    // The document active in the frame (also while a helper window has the focus), or none.
    DocumentWindow *activeDocument() const;
    // Replaces the active document's selection with the text and gives it the focus; with no active
    // document it does nothing.
    void insertIntoActiveDocument(const QString &text);

    QMdiArea *mdiArea() const { return area; }
    QList<QToolButton *> toolbarButtons() const { return toolButtons; }
    // The program's one printer, shared by every document's Print and Print Setup.
    QPrinter &printer();
    // Asks about every document with unsaved text, as closing the frame does; false when the user
    // cancels one of the questions.
    bool queryCloseDocuments();

    // The text the W button inserts.
    static const QString basicPage;

public slots:
    void newDocument();
    void openDocument();
    // Lays the documents that are not minimised out full width, stacked one above another, filling
    // the area above the minimised ones' icons, which are lined up along the bottom.
    void tileSubWindows();
    // Lays the documents that are not minimised out one below the other by a caption's height, each
    // caption showing, the active document in front, above the minimised ones' icons.
    void cascadeSubWindows();
    // Lines the minimised documents up along the bottom of the area.
    void arrangeIcons();
    // After each of these a document that is not minimised has the keys, the active one if it can.
    // A request from outside the program (a signal) to close the frame, as its close box does. It
    // waits while a modal window is open, and joins the question that is being asked already.
    void requestClose();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // What a file dialog offers again the next time it opens.
    struct FileDialogMemory
    {
        const char *name;
        bool save;
        QString nameFilter;
    };

    // Runs the dialog in the folder offering the name; without a folder it starts where the file last
    // chosen in either dialog lies. The chosen full path, or empty when the user cancels.
    QString runFileDialog(FileDialogMemory &memory, const QString &folder, const QString &fileName);
    // A dialog's tool buttons (back, up, new folder, the views) are made with pictures of their own:
    // they are swapped for one copy shared by all, the first dialog's (see runFileDialog).
    void shareDialogButtonIcons(QFileDialog &dialog);
    DocumentWindow *addDocument();
    // Each document's window menu (Restore, Minimize, ..., Close) is made with pictures of its own:
    // they are swapped for one copy shared by all, the first document's.
    void shareSystemMenuIcons(QMdiSubWindow *sub);
    // The toolbar is enabled while a document is open.
    void updateToolbar();
    // The document's items of the File and Edit menus follow the active document.
    void updateMenus();
    void fillWindowMenu();
    // Lines the minimised documents' icons up in rows along the bottom of the area, left to right;
    // gives the top of the rows (the area's height when there are none).
    int arrangeIconRows();
    // Gives the keys to the active document, or when it is minimised (or none is active) to the one
    // last active of those that are not; with only icons left no document is active and the area
    // keeps the keys.
    void focusDocument();
    // The documents that are not minimised, in the area's order.
    QList<QMdiSubWindow *> normalSubWindows() const;
    QWidget *buildToolbar(QWidget *parent);

    QMenu *fileMenu;
    QAction *newAction;
    QAction *openAction;
    // The separator above Exit while no document is open; with one, the document's items end in their own.
    QAction *exitSeparator;
    QAction *exitAction;
    DocumentActions *documentActions;
    QMenu *windowMenu;
    QMenu *aboutMenu;
    QAction *aboutAction;
    QList<QToolButton *> toolButtons;
    QMdiArea *area;
    QList<QAction *> windowEntries;
    QList<QIcon> systemMenuIcons;
    Helpers helpers;
    std::unique_ptr<QPrinter> sharedPrinter;
    RecoveryWriter *copyWriter = nullptr;
    OwnSaves &ownSaves;
    bool asking = false;
    bool closeWaiting = false;
    FileDialogMemory openDialog {"OpenDialog1", false, {}};
    FileDialogMemory saveDialog {"SaveFileDialog", true, {}};
    // The folder of the file last chosen in either dialog.
    QString lastFolder;
    // The icons of files and folders, one set for every file dialog (see runFileDialog).
    QFileIconProvider fileIcons;
    // The file dialogs' tool button pictures, by the button's name.
    QHash<QString, QIcon> dialogButtonIcons;
    // The file last chosen to open, which Open offers again in its own folder.
    QString lastOpened;
};
