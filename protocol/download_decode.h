// Filled in with the download decoders.
#pragma once
