#pragma once
// Small building blocks of the connect dialog's widgets: plain-text labels, buttons with literal labels,
// and setters that leave a widget alone when it already shows the text (so typing keeps its cursor).

#include <QString>
#include <string>
#include <string_view>

class QBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace quorle::ui::connect {

[[nodiscard]] QString qt_text(std::string_view utf8);
[[nodiscard]] std::string utf8_text(const QString& text);

// A label that never reads its text as markup; `pixel_size` 0 keeps the default size.
QLabel* plain_label(QWidget* parent, const QString& text, int pixel_size, const char* object_name);
// A button whose label shows every "&" literally.
QPushButton* label_button(QWidget* parent, const QString& label, const char* object_name);
// The same, but a label wider than the button is cut with an ellipsis instead of widening it (and every
// button laid out beside it); the whole label is the tooltip.
QPushButton* eliding_label_button(QWidget* parent, const QString& label, const char* object_name);
QLineEdit* text_input(QWidget* parent, const QString& placeholder, const char* object_name);
QPlainTextEdit* send_on_connect_editor(QWidget* parent, const QString& placeholder);

void set_label_text(QLabel* label, const QString& text);
void set_button_label(QPushButton* button, const QString& label);
void set_input_text(QLineEdit* input, const std::string& text);
// Returns whether the editor's text was replaced.
bool set_editor_text(QPlainTextEdit* editor, const std::string& text);

// A row of two buttons with spacing 10, left-aligned.
QBoxLayout* button_row(QPushButton* first, QPushButton* second);
// A form's delete button, set apart 20 below the rest.
void add_delete_button(QVBoxLayout* column, QPushButton* button);
// A borderless area that scrolls vertically, its content as wide as the area.
QScrollArea* vertical_scroll_area(QWidget* parent, const char* object_name);
// Puts `content` into the area, leaving it transparent over the dialog's body.
void set_scroll_content(QScrollArea* scroll, QWidget* content);

}  // namespace quorle::ui::connect
