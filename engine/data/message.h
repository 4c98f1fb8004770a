#pragma once

// The messages that cross between the user-interface thread and the workers.

#include "engine/data/upload_data_bundle.h"
#include "engine/runner/runner_command.h"
#include "platform/message_value.h"
#include "platform/ports.h"

namespace quillbarge {

using Value = platform::BasicValue<RunnerCommand, UploadDataBundle>;
using List = Value::List;
using Map = Value::Map;
using SendPort = platform::SendPort<Value>;
using ReceivePort = platform::ReceivePort<Value>;
using Bytes = platform::Bytes;
using IntSet = platform::IntSet;
using platform::Null;
using platform::TypeError;

}  // namespace quillbarge
