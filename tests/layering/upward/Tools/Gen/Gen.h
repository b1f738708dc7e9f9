#pragma once
struct Gen {};
