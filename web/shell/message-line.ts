// The message line of the status bar: every section reports its results and failures here.

/** A message that reports AI token counts; a click on it opens the cost page. */
const costMessage = /(上位の AI|OpenAI) 入力 [\d,]+・出力/;

export function createMessageLine(line: HTMLElement, showToast: (text: string) => void): (text: string) => void {
  return function showMessage(text: string) {
    line.textContent = text;
    showToast(text);
    line.classList.remove('fresh');
    if (text !== '') {
      void line.offsetWidth; // restart the arrival flash
      line.classList.add('fresh');
    }
    line.classList.toggle('has-cost', costMessage.test(text));
  };
}
