// Filled in with the statistics pass.
#pragma once
