/*
 * Turns Qt Designer skins from the resources into widget trees. A QUiLoader subclass asks the
 * program's control factory first. Expand then fills every container carrying an "include"
 * property with another skin, recursively up to a depth limit, and attaches a background image
 * painter to each widget with a "bkimage" property. LoadSkin and LoadSkinData share Build, which
 * deletes a partly built tree when anything fails and reports why through the optional error
 * string.
 */
#include "ui/toolkit/SkinLoader.h"

#include <QBuffer>
#include <QFile>
#include <QUiLoader>
#include <QVBoxLayout>
#include <QVariant>
#include <QWidget>

#include "ui/toolkit/BkImagePainter.h"
#include "ui/toolkit/ControlFactory.h"

namespace {

// The root skin is depth 0 and each include adds one level. Includes found at depths 0 to 7 load,
// so a skin that includes itself fails on its ninth attempt instead of recursing.
const int kMaxIncludeDepth = 8;  // a skin that includes itself must not recurse for ever

class SkinUiLoader : public QUiLoader {
public:
    using QUiLoader::QUiLoader;

    // Creation is tried in order: the program's factory, then a plain placeholder for "C...UI"
    // names, then the classes QUiLoader knows itself. Every result gets the object name from the
    // skin.
    QWidget* createWidget(const QString& className, QWidget* parent,
                          const QString& name) override {
        QWidget* widget = CreateRegisteredControl(className, parent);
        // A program control nobody registered yet ("C...UI") stands as a plain control.
        if (!widget && className.startsWith('C') && className.endsWith(QLatin1String("UI")))
            widget = new QWidget(parent);
        if (!widget) widget = QUiLoader::createWidget(className, parent, name);
        if (widget) widget->setObjectName(name);
        return widget;
    }
};

QString SkinPath(const QString& fileName) { return QStringLiteral(":/skin/") + fileName; }

bool Expand(QWidget* root, int depth, QString* error);

bool ExpandIncludes(QWidget* root, int depth, QString* error) {
    // The child list is taken before any loading, so widgets created by inner loads are left to
    // the recursive Expand of their own content.
    const QList<QWidget*> all = root->findChildren<QWidget*>();
    for (QWidget* widget : all) {
        const QString include = widget->property("include").toString();
        if (include.isEmpty()) continue;
        // Clearing the property before loading consumes the include, so expanding the same tree
        // again does not load it twice.
        widget->setProperty("include", QVariant());
        if (depth >= kMaxIncludeDepth) {
            if (error) *error = QStringLiteral("skins include each other too deeply: ") + include;
            return false;
        }
        QString inner;
        QFile file(SkinPath(include));
        if (!file.open(QIODevice::ReadOnly)) {
            if (error) *error = QStringLiteral("missing skin ") + include;
            return false;
        }
        SkinUiLoader loader;
        // Passing the container as the parent makes the loaded content its child. On a later
        // failure, the content is therefore deleted together with the root in Build.
        QWidget* content = loader.load(&file, widget);
        if (!content) {
            if (error) *error = include + QStringLiteral(": ") + loader.errorString();
            return false;
        }
        // The inner skin is expanded one level deeper before it is inserted; any failure there
        // fails the whole build with its message.
        if (!Expand(content, depth + 1, error)) return false;
        // A layout the container already has is reused; otherwise a vertical layout is created.
        // Zero margins let the included content fill the container.
        auto* layout = widget->layout() ? widget->layout() : new QVBoxLayout(widget);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
    }
    return true;
}

bool Expand(QWidget* root, int depth, QString* error) {
    if (!ExpandIncludes(root, depth, error)) return false;
    // Painters are attached only after the includes are in place, so widgets that came from
    // included skins are found here too, and so is the root itself.
    if (root->property("bkimage").isValid()) BkImagePainter::Attach(root);
    for (QWidget* widget : root->findChildren<QWidget*>())
        if (widget->property("bkimage").isValid()) BkImagePainter::Attach(widget);
    return true;
}

}  // namespace

// Only the compiled-in resource path is checked; the skin is not parsed.
bool SkinExists(const QString& fileName) { return QFile::exists(SkinPath(fileName)); }

namespace {

QWidget* Build(QIODevice& device, const QString& name, QWidget* parent, QString* error) {
    SkinUiLoader loader;
    QWidget* root = loader.load(&device, parent);
    if (!root) {
        if (error) *error = name + QStringLiteral(": ") + loader.errorString();
        return nullptr;
    }
    // Expand has already written the error. Deleting the root also removes any included content
    // built so far.
    if (!Expand(root, 0, error)) {
        delete root;
        return nullptr;
    }
    return root;
}

}  // namespace

QWidget* LoadSkin(const QString& fileName, QWidget* parent, QString* error) {
    QFile file(SkinPath(fileName));
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("missing skin ") + fileName;
        return nullptr;
    }
    return Build(file, fileName, parent, error);
}

QWidget* LoadSkinData(const QByteArray& xml, QWidget* parent, QString* error) {
    QBuffer buffer;
    // The XML is read from an in-memory buffer, and its errors are labelled "skin data" because
    // there is no file name.
    buffer.setData(xml);
    buffer.open(QIODevice::ReadOnly);
    return Build(buffer, QStringLiteral("skin data"), parent, error);
}
