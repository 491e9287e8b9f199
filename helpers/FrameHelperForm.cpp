/*
 * Builds a window with two groups of controls and hands what they hold to the code builders in
 * Fragments. Each Add Code slot wraps its group's fields in a lambda for addCode, so the text is
 * made from the values at the click. FormShow puts the fields at their starting values, and the
 * Cancel slot goes straight to the base class.
 */
#include "helpers/FrameHelperForm.h"

#include "core/Fragments.h"
#include "common/Widgets.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFrameHelper::TFrameHelper() : HelperWindow(QStringLiteral("FrameHelper"), QStringLiteral("Frame Helper"), {250, 416})
{
    using namespace Widgets;
    auto *layout = new QVBoxLayout(this);

    GroupBox1 = named(new QGroupBox(QStringLiteral("FRAME SET")), "GroupBox1");
    CheckBox1 = named(new QCheckBox(QStringLiteral("Border")), "CheckBox1");
    CheckBox2 = named(new QCheckBox(QStringLiteral("Columns")), "CheckBox2");
    CheckBox3 = named(new QCheckBox(QStringLiteral("Rows")), "CheckBox3");
    Button1 = button("Button1", QStringLiteral("Add Code"));
    auto *upper = new QVBoxLayout(GroupBox1);
    // The layout makes the group the parent of these controls, so the member pointers do not own
    // them and must not be deleted separately.
    for (QWidget *w : std::initializer_list<QWidget *>{CheckBox1, CheckBox2, CheckBox3, Button1})
        upper->addWidget(w);

    GroupBox2 = named(new QGroupBox(QStringLiteral("FRAME SRC")), "GroupBox2");
    Label1 = named(new QLabel(QStringLiteral("SRC")), "Label1");
    Edit1 = lineEdit("Edit1", 150);
    Label2 = named(new QLabel(QStringLiteral("Frame Name")), "Label2");
    Edit2 = lineEdit("Edit2", 100);
    // The label's text is copied as the field's accessible name at this moment; changing the label
    // later does not update it.
    labelField(Label1, Edit1);
    labelField(Label2, Edit2);
    CheckBox4 = named(new QCheckBox(QStringLiteral("No Scrolling")), "CheckBox4");
    CheckBox5 = named(new QCheckBox(QStringLiteral("No Resize")), "CheckBox5");
    Button2 = button("Button2", QStringLiteral("Add Code"));
    auto *lower = new QVBoxLayout(GroupBox2);
    for (QWidget *w : std::initializer_list<QWidget *>{Label1, Edit1, Label2, Edit2, CheckBox4, CheckBox5, Button2})
        lower->addWidget(w);

    Button3 = button("Button3", QStringLiteral("Cancel"));
    layout->addWidget(GroupBox1);
    layout->addWidget(GroupBox2);
    // The alignment keeps the button at its own width instead of stretching it across the window.
    layout->addWidget(Button3, 0, Qt::AlignHCenter);

    // In the lower group the Frame Name field comes after the check boxes, though it stands above them.
    setTabOrders({CheckBox1, CheckBox2, CheckBox3, Button1, Edit1, CheckBox4, CheckBox5, Edit2, Button2, Button3});

    // The clicked signal carries a checked flag that these slots do not take, and Qt drops it.
    connect(Button1, &QPushButton::clicked, this, &TFrameHelper::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TFrameHelper::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TFrameHelper::Button3Click);
}

void TFrameHelper::FormShow()
{
    for (QCheckBox *box : {CheckBox1, CheckBox2, CheckBox3, CheckBox4, CheckBox5})
        box->setChecked(false);
    Edit1->setText(QStringLiteral("*.htm"));
    Edit2->setText(QStringLiteral("Name"));
}

void TFrameHelper::Button1Click()
{
    // With only Columns ticked the builder receives false, true, false. All three are bools, so
    // swapping two would still compile.
    addCode([this] { return Fragments::BuildFramesetCode(CheckBox1->isChecked(), CheckBox2->isChecked(),
                                                          CheckBox3->isChecked()); },
            Hide::BeforeInserting);
}

void TFrameHelper::Button2Click()
{
    // With the values from FormShow the builder receives "*.htm", "Name", false, false.
    addCode([this] { return Fragments::BuildFrameCode(Edit1->text(), Edit2->text(), CheckBox4->isChecked(),
                                                       CheckBox5->isChecked()); },
            Hide::AfterInserting);
}

void TFrameHelper::Button3Click()
{
    cancel();
}
