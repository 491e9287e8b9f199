/*
 * Lays out a window with two groups of fields and turns either group into code for the active
 * document. The constructor builds and wires the controls, and resetFields gives them their
 * starting values whenever the window opens from hidden. A click on either Add Code button goes
 * through addCode, which reads the fields and inserts the text; Cancel only hides the window and
 * returns the focus.
 */
#include "helpers/FrameHelper.h"

#include "core/Fragments.h"
#include "common/Widgets.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The finder moves into the base class, which calls it at each click, so the constructor's body
// must not use the parameter.
FrameHelper::FrameHelper(DocumentFinder activeDocument)
    : HelperWindow(QStringLiteral("FrameHelper"), QStringLiteral("Frame Helper"), {250, 416}, std::move(activeDocument))
{
    using namespace Widgets;
    auto *layout = new QVBoxLayout(this);

    auto *framesetGroup = named(new QGroupBox(QStringLiteral("FRAME SET")), "GroupBox1");
    borderBox = named(new QCheckBox(QStringLiteral("Border")), "CheckBox1");
    columnsBox = named(new QCheckBox(QStringLiteral("Columns")), "CheckBox2");
    rowsBox = named(new QCheckBox(QStringLiteral("Rows")), "CheckBox3");
    auto *framesetButton = button("Button1", QStringLiteral("Add Code"));
    auto *upper = new QVBoxLayout(framesetGroup);
    // The list type is spelled out because check boxes and a button give no common type to deduce.
    // Adding a control also makes the group its parent, which later deletes it.
    for (QWidget *w : std::initializer_list<QWidget *>{borderBox, columnsBox, rowsBox, framesetButton})
        upper->addWidget(w);

    auto *frameGroup = named(new QGroupBox(QStringLiteral("FRAME SRC")), "GroupBox2");
    auto *sourceLabel = named(new QLabel(QStringLiteral("SRC")), "Label1");
    sourceEdit = lineEdit("Edit1", 150);
    auto *nameLabel = named(new QLabel(QStringLiteral("Frame Name")), "Label2");
    nameEdit = lineEdit("Edit2", 100);
    labelField(sourceLabel, sourceEdit);
    labelField(nameLabel, nameEdit);
    noScrollingBox = named(new QCheckBox(QStringLiteral("No Scrolling")), "CheckBox4");
    noResizeBox = named(new QCheckBox(QStringLiteral("No Resize")), "CheckBox5");
    auto *frameButton = button("Button2", QStringLiteral("Add Code"));
    auto *lower = new QVBoxLayout(frameGroup);
    for (QWidget *w : std::initializer_list<QWidget *>{sourceLabel, sourceEdit, nameLabel, nameEdit, noScrollingBox,
                                                       noResizeBox, frameButton})
        lower->addWidget(w);

    auto *cancelButton = button("Button3", QStringLiteral("Cancel"));
    layout->addWidget(framesetGroup);
    layout->addWidget(frameGroup);
    layout->addWidget(cancelButton, 0, Qt::AlignHCenter);

    // In the lower group the Frame Name field comes after the check boxes, though it stands above them.
    setTabOrders({borderBox, columnsBox, rowsBox, framesetButton, sourceEdit, noScrollingBox, noResizeBox, nameEdit,
                  frameButton, cancelButton});

    connect(framesetButton, &QPushButton::clicked, this, &FrameHelper::insertFrameset);
    connect(frameButton, &QPushButton::clicked, this, &FrameHelper::insertFrame);
    connect(cancelButton, &QPushButton::clicked, this, &FrameHelper::cancel);
}

// Text typed before the window was hidden is lost here, but restoring from minimised does not come
// this way.
void FrameHelper::resetFields()
{
    for (QCheckBox *box : {borderBox, columnsBox, rowsBox, noScrollingBox, noResizeBox})
        box->setChecked(false);
    sourceEdit->setText(QStringLiteral("*.htm"));
    nameEdit->setText(QStringLiteral("Name"));
}

void FrameHelper::insertFrameset()
{
    // The fields are read before the window hides; the text goes in after that.
    addCode([this] { return Fragments::framesetCode(borderBox->isChecked(), columnsBox->isChecked(),
                                                          rowsBox->isChecked()); },
            Hide::BeforeInserting);
}

void FrameHelper::insertFrame()
{
    // Here the window stays up until the text is in, then hides before the editor gets the focus.
    addCode([this] { return Fragments::frameCode(sourceEdit->text(), nameEdit->text(), noScrollingBox->isChecked(),
                                                       noResizeBox->isChecked()); },
            Hide::AfterInserting);
}
