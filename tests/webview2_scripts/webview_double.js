// A double of the WebView2 runtime's `window.chrome.webview`, put into every document before the
// launcher's scripts, as the runtime has it there before any script runs. What it assumes, from
// the WebView2 JavaScript reference (WebView class, WebViewMessageEvent) and the Win32 one
// (ICoreWebView2::PostWebMessageAsString, ICoreWebView2WebMessageReceivedEventArgs[2]):
// - `chrome.webview` is an EventTarget; the host's messages are `message` events on it, each
//   dispatched later, never inside the call that posted it, in the order posted; `data` is the
//   string given to PostWebMessageAsString, or the value of the JSON given to
//   PostWebMessageAsJson; `source` is `chrome.webview`; `additionalObjects` is array-like.
// - `postMessage(message)` takes any value JSON can hold; the host reads it as JSON, and as a
//   string (TryGetWebMessageAsString) only when a string was posted.
// - `postMessageWithAdditionalObjects(message, additionalObjects)` (runtimes from 1.0.1774.30)
//   sends `message` as postMessage does and each object in its native type: a File becomes an
//   ICoreWebView2File, null and undefined become null entries. Other objects are undocumented:
//   here they throw, so that a script passing one fails its test.
// - A document loaded with `?older-runtime` in its address stands for a runtime before
//   1.0.1774.30, which has no postMessageWithAdditionalObjects.
// The test reads what a document sent, and posts the host's messages, through
// `window.__webview2_host`; uncaught errors of the document's scripts are kept there too.
(() => {
  const webview = new EventTarget();
  const sent = [];
  const errors = [];
  window.addEventListener('error', (event) => errors.push(String(event.message)));

  const send = (message, objects) => {
    const json = JSON.stringify(message);
    if (json === undefined) throw new TypeError('the message cannot be converted to JSON');
    sent.push({ json, string: typeof message === 'string' ? message : null, objects });
  };
  const native = (object) => {
    if (object === null || object === undefined) return null;
    if (object instanceof File) return { file: object.name, size: object.size };
    throw new TypeError('the object has no native type');
  };
  webview.postMessage = function postMessage(message) {
    if (arguments.length < 1) throw new TypeError('postMessage needs a message');
    send(message, null);
  };
  if (!new URLSearchParams(location.search).has('older-runtime')) {
    webview.postMessageWithAdditionalObjects = function postMessageWithAdditionalObjects(
        message, additionalObjects) {
      if (arguments.length < 2) throw new TypeError('two arguments are needed');
      send(message, Array.from(additionalObjects, native));
    };
  }

  const deliver = (data) => setTimeout(() => {
    const event = new MessageEvent('message', { data });
    Object.defineProperties(event, {
      source: { value: webview },
      additionalObjects: { value: Object.freeze([]) },
    });
    webview.dispatchEvent(event);
  });
  Object.defineProperty(window, '__webview2_host', {
    value: Object.freeze({
      sent,
      errors,
      postWebMessageAsString: (text) => deliver(String(text)),
      postWebMessageAsJson: (json) => deliver(JSON.parse(json)),
    }),
  });
  if (!window.chrome) window.chrome = {};
  Object.defineProperty(window.chrome, 'webview', { value: webview, enumerable: true });
})();
