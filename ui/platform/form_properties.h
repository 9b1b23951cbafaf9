#pragma once

#include <QString>
#include <optional>
#include <stdexcept>

class QObject;

namespace tessarin::ui {

// A form description that this program cannot apply as written.
class EFormError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How a child of a scroll box takes its place, in the order the layout serves them: bottom
// strips first, then right strips over the height left, then the rest.
enum TAlign { alBottom, alRight, alClient };

// The alignment a form names ("alBottom", "alRight", "alClient"), or none for any other text.
std::optional<TAlign> AlignFromName(const QString& name);

// Checks the properties that our forms add to Qt's on the form, its children and its actions:
// "Align" one of the names above, "ModalResult" mrOk or mrCancel, "Cancel" and "Separator"
// true or false. Raises EFormError naming the object, the property and the value of the
// first one that is not, so that a slip in a form shows at once instead of being ignored.
void CheckFormProperties(const QObject& form);

}  // namespace tessarin::ui
