#include "helpers/TextHelper.h"

#include "core/Fragments.h"
#include "common/Widgets.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TForm2::TForm2() : HelperWindow(QStringLiteral("Form2"), QStringLiteral("Text Helper"), {427, 216})
{
    using namespace Widgets;
    Label1 = named(new QLabel(QStringLiteral("Text to Display")), "Label1");
    Edit1 = lineEdit("Edit1");
    Label2 = named(new QLabel(QStringLiteral("Colour")), "Label2");
    Edit2 = lineEdit("Edit2");
    Label3 = named(new QLabel(QStringLiteral("Size")), "Label3");
    Edit3 = lineEdit("Edit3");
    for (auto [label, field] : {std::pair{Label1, Edit1}, {Label2, Edit2}, {Label3, Edit3}})
        labelField(label, field);
    Button1 = button("Button1", QStringLiteral("Add Code"));
    GroupBox1 = named(new QGroupBox(QStringLiteral("Options")), "GroupBox1");
    CheckBox1 = named(new QCheckBox(QStringLiteral("Blink")), "CheckBox1");
    CheckBox2 = named(new QCheckBox(QStringLiteral("Bold")), "CheckBox2");
    CheckBox3 = named(new QCheckBox(QStringLiteral("Underline")), "CheckBox3");
    CheckBox4 = named(new QCheckBox(QStringLiteral("Italic")), "CheckBox4");
    CheckBox5 = named(new QCheckBox(QStringLiteral("Center")), "CheckBox5");
    Button2 = button("Button2", QStringLiteral("Colour List"));
    Button3 = button("Button3", QStringLiteral("Cancel"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Edit1);
    auto *fields = new QGridLayout;
    fields->addWidget(Label2, 0, 0);
    fields->addWidget(Edit2, 1, 0);
    fields->addWidget(Label3, 0, 1);
    fields->addWidget(Edit3, 1, 1);
    fields->addWidget(Button1, 1, 2);
    fields->setColumnStretch(0, 120);
    fields->setColumnStretch(1, 56);
    fields->setColumnStretch(2, 121);
    layout->addLayout(fields);
    // Columns as on screen: Blink and Bold, Italic and Center, Underline.
    auto *options = new QGridLayout(GroupBox1);
    options->addWidget(CheckBox1, 0, 0);
    options->addWidget(CheckBox2, 1, 0);
    options->addWidget(CheckBox4, 0, 1);
    options->addWidget(CheckBox5, 1, 1);
    options->addWidget(CheckBox3, 0, 2);
    layout->addWidget(GroupBox1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(Button2);
    bottom->addStretch();
    bottom->addWidget(Button3);
    layout->addLayout(bottom);

    setTabOrders({CheckBox1, CheckBox2, CheckBox3, CheckBox4, CheckBox5, Edit1, Edit2, Edit3, Button1, Button2, Button3});

    connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm2::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm2::Button3Click);
}

void TForm2::FormShow()
{
    for (QCheckBox *box : {CheckBox1, CheckBox2, CheckBox3, CheckBox4, CheckBox5})
        box->setChecked(false);
    Edit1->clear();
    Edit2->clear();
    Edit3->setText(QStringLiteral("2"));
}

void TForm2::Button1Click()
{
    addCode([this] {
        return Fragments::BuildTextCode(Edit1->text(), Edit2->text(), Edit3->text(), CheckBox1->isChecked(),
                                        CheckBox2->isChecked(), CheckBox4->isChecked(), CheckBox3->isChecked(),
                                        CheckBox5->isChecked());
    }, Hide::AfterInserting);
}

void TForm2::Button2Click()
{
    if (colourChart)
        colourChart->Show();
}

void TForm2::Button3Click()
{
    cancel();
}
