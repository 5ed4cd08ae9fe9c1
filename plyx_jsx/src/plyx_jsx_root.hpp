#pragma once
// The shared registry of a session's named script widgets, with the signal that tells the window to redraw.
// Copies share the same registry.

namespace quorle::jsx {

struct PlyxJsxRoot {};

}  // namespace quorle::jsx
