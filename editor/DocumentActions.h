#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class DocumentWindow;
class QAction;
class QMenu;
class QWidget;

// The actions on a document, one set for the whole program: the File menu's items for a document, the
// Edit menu and the popup menu of snippets. They act on the document they are pointed at, the active
// one, and show only while there is one.
class DocumentActions : public QObject
{
    Q_OBJECT

public:
    // Adds the document's items to the end of the File menu; the Edit and popup menus are the owner's.
    DocumentActions(QMenu *fileMenu, QWidget *owner);

    QMenu *editMenu() const { return edit; }
    QMenu *popupMenu() const { return popup; }
    DocumentWindow *document() const { return active; }
    // Points every action at the document; with none, the document's items are hidden.
    void setDocument(DocumentWindow *document);
    // Gives the document's text the snippets' function keys and the popup menu.
    void attach(DocumentWindow *document);

private:
    void addFileItems(QMenu *fileMenu);
    void buildEditMenu(QWidget *owner);
    void buildPopupMenu(QWidget *owner);
    // Cut, Copy and Delete while the document's text is selected, Paste while the clipboard holds text.
    void updateEditActions();
    void updateSelectionActions();
    // Runs f on the active document, if there is one.
    template <class F>
    void onDocument(F f);

    QList<QAction *> fileItems;
    QMenu *edit;
    QAction *cutAction;
    QAction *copyAction;
    QAction *pasteAction;
    QAction *deleteAction;
    QMenu *popup;
    // The snippets that have a function key: they act while a document's text has the focus.
    QList<QAction *> keyedSnippets;
    QPointer<DocumentWindow> active;
    QMetaObject::Connection selectionWatch;
};
