#pragma once
// Component types of the UI widgets for scenes and templates (UIOutline, the text widgets,
// ButtonAnimator, ETCImage, UIEventInvoker, ButtonSizeFitter), and the UI method
// UIEventInvoker.ButtonClicked that click events may bind.
namespace vorlan {
void RegisterUiWidgetComponents();
}
