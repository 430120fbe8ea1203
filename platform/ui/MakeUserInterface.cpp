// The user interface a run on the emulated computer asks for: the console, a script or windows,
// with a transcript around it when one is wanted.
#include <iostream>

#include "platform/ui/ConsoleUi.h"
#include "platform/ui/ScriptUi.h"
#include "platform/ui/Transcript.h"
#include "platform/ui/UserInterface.h"
#include "platform/ui/WindowUi.h"

namespace keepora::platform {

std::unique_ptr<UserInterface> MakeUserInterface(const UiOptions& options) {
  std::shared_ptr<TranscriptWriter> writer;
  WindowObserver afterEvent;
  if (!options.transcript.empty()) {
    writer = std::make_shared<TranscriptWriter>(options.transcript);
    afterEvent = [writer](Window& window) { writer->WindowLine(window, "state"); };
  }
  std::unique_ptr<UserInterface> backend;
  if (options.kind == UiOptions::Window) {
    UiOptions windowOptions = options;
    windowOptions.err = options.err ? options.err : &std::cerr;
    backend = MakeWindowUi(windowOptions, afterEvent);
  } else if (options.kind == UiOptions::Script)
    backend = std::make_unique<ScriptUi>(options.scriptLines,
                                         options.err ? *options.err : std::cerr, afterEvent);
  else
    backend = std::make_unique<ConsoleUi>(std::cin, std::cout, afterEvent);
  if (!writer) return backend;
  return std::make_unique<TranscriptUi>(std::move(backend), std::move(writer));
}

}  // namespace keepora::platform
