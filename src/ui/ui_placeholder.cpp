// The widget library starts empty; windows and views arrive with their features.
namespace tovanel {
}
