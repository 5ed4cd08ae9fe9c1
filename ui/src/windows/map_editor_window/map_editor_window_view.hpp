#pragma once
// The map window's widgets: a header that names the area and the level drawn or describes the hovered room,
// laid over the top of the canvas so that the map never moves when the header grows or shrinks, or only "No
// area selected" when the area is not in the map. It looks at the mapper every 250 ms, so a map that
// a script changed shows without waiting for the cursor. GUI thread only.

#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

#include "theme/theme.hpp"
#include "ui/src/windows/map_editor_window/map_editor_window_state.hpp"

class QFrame;
class QLabel;

namespace quorle::ui {

class MapCanvas;

class MapEditorWindowView final : public QWidget {
  public:
    using Sink = std::function<void(map_editor_window::Message)>;
    static constexpr int kMapWatchMilliseconds = 250;

    MapEditorWindowView(const theme::Theme& theme, Sink sink, QWidget* parent = nullptr);

    void sync(const MapEditorWindow& state);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void sync_header(const MapEditorWindow& state);
    // As wide as the window, as high as its texts, at the top.
    void place_header();
    void watch_map();

    QLabel* no_area_ = nullptr;
    QFrame* header_ = nullptr;
    QLabel* room_line_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* description_ = nullptr;
    QLabel* area_name_ = nullptr;
    QLabel* level_ = nullptr;
    MapCanvas* canvas_ = nullptr;
    QTimer watch_;
    std::optional<MapEditorWindow> shown_;
};

}  // namespace quorle::ui
