#pragma once

#include "core/DocumentCopy.h"
#include "core/TextDocument.h"
#include "editor/FindReplaceDialog.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class CopyKeeper;
class Editor;
class QMdiSubWindow;
class QPrinter;
class RecoveryWriter;
class TextSink;

// A document window: one text in its editing control, inside the frame's document area, its file (a
// TextDocument, which reads and writes it), and its own Find and Replace windows, made when first asked
// for. The window asks the user what a save needs to know. It knows no frame: the save dialog and the
// printer that it shares with the other documents it is given when it is made, and the menus, one set
// for all documents, act on it from outside.
class DocumentWindow : public QWidget
{
    Q_OBJECT

public:
    struct Shared
    {
        // Asks for a file name to save under, starting in the folder (the last one used when empty) and
        // offering the name; the chosen full path, or empty when the user cancels.
        std::function<QString(const QString &folder, const QString &fileName)> chooseSaveName;
        // The program's one printer: a choice made in either print dialog holds for every later job.
        std::function<QPrinter &()> printer;
        // Keeps copies of unsaved text for the next start after a crash; none keeps no copy.
        RecoveryWriter *copyWriter = nullptr;
        // The program's record of its own saves, which every document reads and adds to.
        OwnSaves &ownSaves;
    };

    explicit DocumentWindow(const Shared &shared, QWidget *parent = nullptr);
    ~DocumentWindow() override;

    ::Editor *editor() const { return textEditor; }
    QString caption() const { return windowTitle(); }
    // The file the text is saved to; empty while the document has none.
    QString filePath() const { return file.path(); }
    const TextFormat &textFormat() const { return file.format(); }
    const std::optional<FileStamp> &fileStamp() const { return file.stamp(); }
    // What keeps the copy of the unsaved text; none when the program keeps no copies.
    CopyKeeper *copyKeeper() const { return keeper.get(); }
    QMdiSubWindow *subWindow() const;

    void loadFile(const QString &filePath);
    // The caption of a document saved to the file: its name, or Untitled for none.
    static QString captionOf(const QString &filePath);
    // Takes up the text that an ended program left, with its file, format, selection and scroll, as
    // unsaved, captioned after its file; its copy under the slot becomes this window's. The text
    // is taken over: a copy moved in costs no memory of its own.
    void recover(DocumentCopy copy, int slot);
    // The same with the text that read puts into the sink, piece by piece, for the copy that holds
    // none of its own; where read throws, the window holds no text.
    void recover(const DocumentCopy &description, int slot, const std::function<void(TextSink &)> &read);
    // Asks whether to save a modified text; false when the window must stay open.
    bool queryClose();
    // Puts the text in place of the selection, not undoably.
    void insertText(const QString &text);
    // Brings the window up in its frame and gives its text the focus.
    void focusEditor();

    // The text fills the window: its sizes are the window's.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public slots:
    void save();
    void saveAs();
    void closeDocument();
    void print();
    void printSetup();
    void showFind();
    void showReplace();

protected:
    void closeEvent(QCloseEvent *event) override;
    // A screen reader names the text after its document.
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Puts the text that read gives in place of the editor's, without it counting as edits.
    void readIn(const std::function<void(TextSink &)> &read);
    // Save and Save As; false when nothing was written because the user cancelled.
    bool saveText();
    bool saveTextAs();
    // The Find or Replace window, made the first time it is asked for.
    FindReplaceDialog *dialog(FindReplaceDialog::Kind kind);
    // Find Next of either dialog, searching this window's text with that dialog's text and options.
    void findNext(FindReplaceDialog *dialog);
    // Replace (the selection, whatever it holds) or Replace All of the Replace dialog.
    void replace(FindReplaceDialog *dialog, bool all);
    bool confirm(const char *name, const QString &question, int preferredButton);

    ::Editor *textEditor;
    FindReplaceDialog *findDialog = nullptr;
    FindReplaceDialog *replaceDialog = nullptr;
    std::function<QString(const QString &, const QString &)> chooseSaveName;
    std::function<QPrinter &()> printer;
    RecoveryWriter *copyWriter;

    TextDocument file;
    std::unique_ptr<CopyKeeper> keeper;
};
