#pragma once

class QAccessibleInterface;
class QObject;
class QString;

namespace veltora {

// What screen readers are told about a Museum block list: the list and one object a block, each
// with the role of what it shows (heading with its level, link with its target, picture with its
// alt text, paragraph), the one action a link has (open), focus only while the list holds it, and
// nothing for a block that takes no space. Installed as an accessibility factory.
QAccessibleInterface* museumBlockViewAccessible(const QString& className, QObject* object);

}  // namespace veltora
