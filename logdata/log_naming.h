// Filled in with the log files.
#pragma once
