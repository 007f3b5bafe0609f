#pragma once
// Builds controls from a skin file: Qt Designer XML compiled into the program under
// ":/skin/<file name>". Besides what the designer format offers, a skin may
//  - name a program control by class ("CMyProgressUI"); the control factory creates it, and
//    an unregistered program control becomes a plain control;
//  - give any container an "include" property naming another skin file, which is built
//    into it (pages of a tab layout live in files of their own);
//  - give any control a "bkimage" property with an image description.
#include <QByteArray>
#include <QString>

class QWidget;

// The root control of the skin, a child of parent; null when the file is missing or not a
// valid skin (error says why).
QWidget* LoadSkin(const QString& fileName, QWidget* parent, QString* error = nullptr);

// The same from designer XML held in memory (tests, skins made at run time).
QWidget* LoadSkinData(const QByteArray& xml, QWidget* parent, QString* error = nullptr);

// True when a skin of that name is compiled into the program.
bool SkinExists(const QString& fileName);
