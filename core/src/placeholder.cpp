namespace orvanta {}
