#pragma once

// The application's entry point: what runs when the window exists.

#include <memory>

#include <QStringList>

#include "app/app_context.h"

class QQuickView;

namespace quillbarge {

// Creates the one UserInputs and the run logger, starts the deep-link intake with the
// arguments (those after the program name, without waiting for it) and shows the root
// view, on the route "/", in the view. Without a Notion base address in the services, a
// loopback address in QUILLBARGE_NOTION_API_BASE replaces the built-in one. Returns the context,
// which must live as long as the view; nothing when the root view could not be loaded.
std::unique_ptr<AppContext> appMain(QQuickView& view, const QStringList& arguments,
                                    AppServices services = {});

// Chooses the Material style; must run before the first view is loaded.
void prepareQuickStyle();

}  // namespace quillbarge
