#pragma once

#include <QList>
#include <QMainWindow>

class QAction;
class QFrame;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolButton;
class TEditForm;

// The main frame: menus, the toolbar of six buttons, the document area and the file dialogs.
class TFrameForm : public QMainWindow
{
    Q_OBJECT

public:
    explicit TFrameForm(QWidget *parent = nullptr);
    ~TFrameForm() override;

    QMdiArea *mdiArea() const { return area; }
    QList<QToolButton *> speedButtons() const;
    // The documents enable the six buttons while one is active and disable them as one closes.
    void setToolbarEnabled(bool enabled);
    // Runs the save dialog in the folder (the last one used when empty) offering the name; the chosen
    // full path, or empty when the user cancels.
    QString saveFileName(const QString &folder, const QString &fileName);
    // Lays the normal documents out full width, stacked one above another, filling the area.
    void tileSubWindows();
    // Lays the normal documents out one below the other by a caption's height, each caption showing,
    // the active document in front.
    void cascadeSubWindows();
    // Lines the minimised documents up along the bottom of the area.
    void arrangeIcons();
    // Asks about every document with unsaved text, as closing the frame does; false when the user
    // cancels one of the questions.
    bool queryCloseDocuments();

    QMenu *File1;
    QAction *New1;
    QAction *Open1;
    QAction *N1;
    QAction *Exit1;
    QMenu *Window1;
    QAction *Tile1;
    QAction *Cascade1;
    QAction *ArrangeIcons1;
    QMenu *About1;
    QAction *About2;
    QFrame *Panel1;
    QToolButton *SpeedButton1; // "W": the basic page skeleton
    QToolButton *SpeedButton2; // "F": Frame Helper
    QToolButton *SpeedButton3; // "I": Image Helper
    QToolButton *SpeedButton4; // "L": Link Helper
    QToolButton *SpeedButton5; // "T": Text Helper
    QToolButton *SpeedButton6; // "C": Colour chart

    // The text the W button inserts.
    static const QString basicPage;

public slots:
    void New1Click();
    void Open1Click();
    void Exit1Click();
    void Tile1Click();
    void Cascade1Click();
    void ArrangeIcons1Click();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void SpeedButton5Click();
    void SpeedButton6Click();
    void About2Click();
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
        QString folder;
        QString nameFilter;
        QString fileName;
    };

    QString runFileDialog(FileDialogMemory &memory, const QString &folder, const QString &fileName);
    TEditForm *addDocument();
    void updateMenus();
    void fillWindowMenu();

    QMdiArea *area;
    QList<QAction *> windowEntries;
    bool asking = false;
    bool closeWaiting = false;
    FileDialogMemory openDialog {"OpenDialog1", false, {}, {}, {}};
    FileDialogMemory saveDialog {"SaveFileDialog", true, {}, {}, {}};
};
