#pragma once

#include "editor/FileStamp.h"
#include "editor/TextFormat.h"

#include <QString>
#include <QWidget>

#include <optional>

class Editor;
class FindReplaceDialog;
class QAction;
class QMenu;
class QMdiSubWindow;

// A document window: one text in its Editor, inside the frame's document area.
class TEditForm : public QWidget
{
    Q_OBJECT

public:
    explicit TEditForm(QWidget *parent = nullptr);

    // The document active in the frame (also while a helper window has the focus), or none.
    static TEditForm *activeDocument();

    QMdiSubWindow *subWindow() const;
    QString caption() const { return windowTitle(); }

    void LoadFile(const QString &path);
    // Asks whether to save a modified text; false when the window must stay open.
    bool queryClose();
    // Puts the text in place of the selection and gives the Editor the focus.
    void insertText(const QString &text);
    void focusEditor();

    // The menus this window puts in the frame's menu bar while it is active.
    QList<QMenu *> menus() const { return {File1, Edit1}; }
    const TextFormat &textFormat() const { return format; }

    QString FileName;
    ::Editor *Editor;

    QMenu *File1;
    QAction *New1;
    QAction *Open1;
    QAction *Save1;
    QAction *SaveAs1;
    QAction *N5;
    QAction *Close1;
    QAction *N2;
    QAction *Print1;
    QAction *PrintSetup1;
    QAction *N3;
    QAction *Exit1;
    QMenu *Edit1;
    QAction *Undo1;
    QAction *N6;
    QAction *Cut1;
    QAction *Copy1;
    QAction *Paste1;
    QAction *Delete1;
    QAction *N1;
    QAction *SelectAll1;
    QAction *N4;
    QAction *Find1;
    QAction *Search1;
    FindReplaceDialog *FindDialog1;
    FindReplaceDialog *ReplaceDialog1;
    QMenu *PopupMenu1;

public slots:
    void New1Click();
    void Open1Click();
    void Save1Click();
    void SaveAs1Click();
    void Close1Click();
    void Exit1Click();
    void Print1Click();
    void PrintSetup1Click();
    void FormActivate();
    // Cut, Copy and Delete while text is selected, Paste while the clipboard holds text.
    void Edit1Click();
    void Undo1Click();
    void Cut1Click();
    void Copy1Click();
    void Paste1Click();
    void Delete1Click();
    void SelectAll1Click();
    void Find1Click();
    void Search1Click();
    // Find Next of either dialog, searching this window's text with that dialog's text and options.
    void FindDialog1Find(FindReplaceDialog *dialog);
    // Replace (the selection, whatever it holds) and Replace All of the Replace dialog.
    void ReplaceDialog1Replace(FindReplaceDialog *dialog, bool all);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // Save and Save As; false when nothing was written because the user cancelled.
    bool save();
    bool saveAs();
    void FormClose();
    void buildEditMenu();
    void buildPopupMenu();

    TextFormat format;
    // The file as this window last read or wrote it; none while the window knows no file at FileName.
    std::optional<FileStamp> onDisk;
};

// The name of every document that has no file yet.
extern const QString UntitledName;
// The most recently created document window.
extern TEditForm *EditForm;

// Replaces the active document's selection with the text and gives its Editor the focus; with no
// active document it does nothing.
void InsertIntoActiveDocument(const QString &text);
